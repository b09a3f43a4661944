// References and ranges: a cell's raw text read as a number, truth value, text or formula (a text
// whatever it looks like after a leading apostrophe, which is not part of it), with
// the visiting set cutting cycles. Within a pass, a cell whose evaluation met no cycle cut beneath
// it is computed once: any cycle reachable from it would have been cut, so it has the same value
// on every path. A cell that met a cut is evaluated afresh each time, as the path decides.
#include "formula/formula.h"
#include "formula/formula_p.h"

namespace {
// "^-?[\d.eE+]+$" without the regex: an optional minus, then ASCII digits, dots, e, E and plus.
bool looksNumeric(const QString &t)
{
    int i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i >= t.size())
        return false;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+'))
            return false;
    }
    return true;
}

} // namespace

Formula::Value Cells::literal(const QString &raw)
{
    // A leading apostrophe makes the rest a text whatever it looks like, and is not part of it.
    if (raw.startsWith(QLatin1Char('\'')))
        return Formula::Value::makeStr(raw.mid(1));
    const QString t = raw.trimmed();
    if (looksNumeric(t)) {
        bool ok = false;
        const double x = Cells::readNumber(t, &ok);
        if (ok)
            return Formula::Value::makeNum(x);
    }
    // Upper-casing never shortens a text, so only short texts can read as TRUE or FALSE.
    if (raw.size() <= 5) {
        const QString upper = raw.toUpper();
        if (upper == QLatin1String("TRUE"))
            return Formula::Value::makeBool(true);
        if (upper == QLatin1String("FALSE"))
            return Formula::Value::makeBool(false);
    }
    return Formula::Value::makeStr(raw);
}

QString Cells::columnLetters(qint64 col)
{
    // Single letters share texts made once, as row numbers do.
    static const QStringList single = [] {
        QStringList texts;
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            texts.append(QString(QChar(c)));
        return texts;
    }();
    if (col >= 0 && col < single.size())
        return single.at(col);
    QString letters;
    for (qint64 n = col + 1; n >= 1; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + static_cast<char16_t>((n - 1) % 26)));
    return letters;
}

QString Cells::rowNumber(qint64 row)
{
    static const QStringList numbers = [] {
        QStringList texts;
        for (int n = 1; n <= 1000; ++n)
            texts.append(QString::number(n));
        return texts;
    }();
    return row >= 0 && row < numbers.size() ? numbers.at(row) : QString::number(row + 1);
}

QString Cells::keyPrefix(int sheet)
{
    return sheet == 0 ? QString() : QString::number(sheet) + QLatin1Char('!');
}

QString Formula::sheetKey(int sheet, const QString &cell)
{
    return sheet == 0 ? cell : Cells::keyPrefix(sheet) + cell;
}

int Formula::sheetOfKey(QStringView key, QStringView *cell)
{
    if (key.isEmpty() || !Syntax::isAsciiDigit(key.front())) {
        if (cell)
            *cell = key;
        return 0;
    }
    const qsizetype bang = key.indexOf(QLatin1Char('!'));
    bool ok = false;
    const int sheet = bang > 0 ? key.left(bang).toInt(&ok) : 0;
    if (cell)
        *cell = ok ? key.mid(bang + 1) : key;
    return ok ? sheet : 0;
}

std::array<qint64, 4> Cells::bounds(const Formula::Node &n)
{
    if (n.boundsRead)
        return n.bounds;
    const Formula::RefPos a = Formula::parseRef(n.from);
    const Formula::RefPos b = Formula::parseRef(n.to);
    return {std::min(a.row, b.row), std::max(a.row, b.row), std::min(a.col, b.col), std::max(a.col, b.col)};
}

namespace {
// Keeps a formula cell on the path for exactly as long as its formula is being evaluated.
class OnPath {
public:
    OnPath(QSet<QString> &visiting, const QString &key) : visiting(visiting), key(key) { visiting.insert(key); }
    ~OnPath() { visiting.remove(key); }
    OnPath(const OnPath &) = delete;
    OnPath &operator=(const OnPath &) = delete;

private:
    QSet<QString> &visiting;
    const QString &key;
};
} // namespace

Formula::Value Formula::resolveCell(const QString &ref, QSet<QString> &visiting)
{
    return resolveKey(normRef(ref), visiting);
}

Formula::Value Formula::resolveKey(const QString &key, QSet<QString> &visiting)
{
    PassCache *cache = caching ? pass.get() : nullptr;
    const int slot = cache ? PassCache::slotOf(key) : -1;
    // A remembered cell costs no work and is never on the path (see worklist.cpp).
    if (cache) {
        if (const Value *hit = knownInPass(key, slot))
            return *hit;
    }
    if (!charge())
        return cutShort();
    // An empty set may still hold a table (eval() lends each evaluation the last one's), and
    // contains() would hash the key.
    if (!visiting.isEmpty() && visiting.contains(key)) {
        ++run->cuts;
        return Value(); // the reference that closes a cycle reads as the number 0
    }
    if (cache) {
        if (run->step) {
            const auto here = run->step->cells.constFind(key);
            if (here != run->step->cells.cend()) {
                // It met a cut when resolved for this formula, and would meet it again.
                ++run->cuts;
                return *here;
            }
        }
    }

    const QString raw = cellSource(key);
    // An empty cell costs less to read again than to remember: a large range is mostly empty.
    if (raw.isEmpty())
        return Value::makeEmpty();
    Value v;
    const quint64 cutsBefore = run->cuts;
    if (raw.at(0) == QLatin1Char('=')) {
        OnPath onPath(visiting, key);
        // A bare range stays a Range: the caller decides whether to take its scalar.
        const std::shared_ptr<Node> tree = parsed(QString::fromRawData(raw.constData() + 1, raw.size() - 1),
                                                  sheetOfKey(key));
        v = tree ? evalFormula(tree, visiting) : cutShort();
    } else {
        v = Cells::literal(raw);
    }
    if (cache && run->cuts == cutsBefore && !run->cut)
        cache->insert(key, slot, v);
    return v;
}

Formula::Value Formula::evalRange(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    const std::array<qint64, 4> bounds = Cells::bounds(*n);
    const auto [top, bottom, left, right] = bounds;
    const qint64 cells = Cells::cellCount(bounds);
    const PassCache::RangeKey range = PassCache::rangeKey(n->sheet, bounds);
    // Reused on the same terms as a cell: with no cut beneath it, no cell of the range can be
    // on the path now (it would have reached itself and been cut then), so every path sees it alike.
    PassCache *cache = caching && cells <= PassCache::kMaxRangeCells ? pass.get() : nullptr;
    if (cache) {
        const auto hit = cache->ranges.find(range);
        if (hit != cache->ranges.end())
            return hit->second;
    }
    if (caching && run->step) {
        if (const Value *here = run->step->rangeAt(range)) {
            ++run->cuts;
            return *here;
        }
    }
    // Every cell costs a step, so a range larger than what is left could never finish.
    if (cells > Bounds::kMaxRangeCells || cells > run->workLimit - run->workUsed)
        return cutShort();
    const quint64 cutsBefore = run->cuts;

    const QString prefix = Cells::keyPrefix(n->sheet);
    QStringList letters;
    letters.reserve(right - left + 1);
    for (qint64 col = left; col <= right; ++col)
        letters.append(Cells::columnLetters(col));

    auto rows = std::make_shared<QList<QList<Value>>>();
    rows->reserve(bottom - top + 1);
    // One buffer for every key: most cells of a large range are empty and their keys are dropped
    // at once, so building each key in place spares an allocation per cell.
    QString key;
    for (qint64 row = top; row <= bottom; ++row) {
        const QString number = Cells::rowNumber(row);
        QList<Value> values;
        values.reserve(letters.size());
        for (const QString &column : std::as_const(letters)) {
            Cells::rangeCellKey(key, prefix, column, number);
            values.append(resolveKey(key, visiting));
            if (run->cut)
                return cutShort();
        }
        rows->append(std::move(values));
    }
    Value v = Value::makeRange(std::move(rows));
    if (cache && run->cuts == cutsBefore && !run->cut)
        cache->keepRange(range, v);
    return v;
}

QList<Formula::Value> Formula::flatRange(const Value &v)
{
    QList<Value> out;
    if (v.kind != Value::Range || !v.range)
        return out;
    qsizetype total = 0;
    for (const QList<Value> &row : std::as_const(*v.range))
        total += row.size();
    out.reserve(total);
    for (const QList<Value> &row : std::as_const(*v.range))
        out.append(row);
    return out;
}
