// Caching within a pass and evaluation in dependency order: a cell whose evaluation met no cycle
// cut is computed once per pass, and every result equals the uncached reference recursion. The
// property tests compare both modes on many random small sheets with cycles, ranges, errors and
// mixed kinds, on pairs of such sheets whose formulas read each other, and on taller sheets with
// long chains in both directions, ranges over formulas, occasional cycles through them and every
// family of functions.
#include "enginefixture.h"
#include "formula/formula_p.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
constexpr int kRows = 3;
constexpr int kCols = 4;

QString key(int row, int col)
{
    return QChar(u'A' + col) + QString::number(row + 1);
}

// The sheets of the two-sheet property test.
const QStringList kSheetNames{QStringLiteral("Sheet1"), QStringLiteral("My data")};

// Random formulas over a small grid: references (self and mutual ones make cycles), small ranges,
// literals of every kind, errors and the common functions. With two sheets, each sheet gets such
// cells, and a reference or range names a sheet one time in three (in any case, now and then one
// that does not exist).
class SheetGenerator {
public:
    explicit SheetGenerator(quint32 seed, int sheets = 1) : rng(seed), sheets(sheets) {}

    QHash<QString, QString> sheet()
    {
        QHash<QString, QString> cells;
        for (int on = 0; on < sheets; ++on) {
            for (int r = 0; r < kRows; ++r) {
                for (int c = 0; c < kCols; ++c) {
                    const QString at = Formula::sheetKey(on, key(r, c));
                    const int pick = below(100);
                    if (pick < 20)
                        continue;
                    if (pick < 35)
                        cells.insert(at, QString::number(below(20) - 5));
                    else if (pick < 45)
                        cells.insert(at, oneOf({"abc", "TRUE", "1,5", " 7 ", "-0", "x"}));
                    else
                        cells.insert(at, QLatin1Char('=') + expr(2));
                }
            }
        }
        return cells;
    }

private:
    int below(int n) { return int(rng.bounded(quint32(n))); }

    QString oneOf(std::initializer_list<const char *> options)
    {
        return QString::fromLatin1(*(options.begin() + below(int(options.size()))));
    }

    QString qualifier()
    {
        if (sheets < 2 || below(3) > 0)
            return QString();
        return oneOf({"Sheet1!", "SHEET1!", "'My data'!", "'my DATA'!", "'My data'!", "Missing!"});
    }

    QString ref()
    {
        const QString sheet = qualifier();
        return sheet + (below(4) == 0 ? QStringLiteral("$") : QString()) + key(below(kRows), below(kCols));
    }

    QString range()
    {
        const QString sheet = qualifier();
        const int r = below(kRows);
        const int c = below(kCols);
        const bool down = below(2) == 0 && r + 1 < kRows;
        return sheet + key(r, c) + QLatin1Char(':') + key(down ? r + 1 : r, down || c + 1 >= kCols ? c : c + 1);
    }

    QString expr(int depth)
    {
        const int pick = below(depth > 0 ? 10 : 5);
        switch (pick) {
        case 0:
            return QString::number(below(10));
        case 1:
            return oneOf({"\"a\"", "\"7\"", "TRUE", "1/0", "0.5"});
        case 2:
        case 3:
            return ref();
        case 4:
            return range();
        case 5:
        case 6:
            return expr(depth - 1) + oneOf({"+", "-", "*", "/", "&", "=", "<", "^"}) + expr(depth - 1);
        case 7:
            return oneOf({"-", "+"}) + expr(depth - 1) + (below(3) == 0 ? QStringLiteral("%") : QString());
        default:
            return oneOf({"SUM(", "MAX(", "COUNT(", "IFERROR(", "ISERROR(", "IF("}) + expr(depth - 1) + QLatin1Char(',')
                + expr(depth - 1) + QLatin1Char(')');
        }
    }

    QRandomGenerator rng;
    int sheets;
};

// Taller sheets in four columns with roles: A holds data, B formulas over A, C a chain in which
// each cell reads the row below, D one in which each reads the row above; the chain cells also
// read B through single cells and ranges (ranges over formulas). The uncached reference evaluates
// every chain afresh for every cell, so its cost grows with the cube of the height. Now and then a formula of B reads
// a chain cell, which may close a cycle through a whole chain. A formula reads chain cells only
// through its one link (or a rare reach from B), so the uncached reference, which evaluates every
// reference afresh, stays within its bounds.
class ChainSheetGenerator {
public:
    static constexpr int kRows = 30;

    explicit ChainSheetGenerator(quint32 seed) : rng(seed) {}

    QHash<QString, QString> sheet()
    {
        QHash<QString, QString> cells;
        for (int r = 0; r < kRows; ++r) {
            if (below(5) > 0)
                cells.insert(key(r, 0), oneOf({"1", "2", "-3", "0.5", "10", "abc", "TRUE", "x", "2020", " 7 "}));
            if (below(6) > 0)
                cells.insert(key(r, 1), QLatin1Char('=') + overData(0, below(10) == 0 ? Reach::Chains : Reach::Data));
            cells.insert(key(r, 2), r + 1 < kRows ? QLatin1Char('=') + link(r, r + 1, 2) : QStringLiteral("1"));
            cells.insert(key(r, 3), r > 0 ? QLatin1Char('=') + link(r, r - 1, 3) : QStringLiteral("2"));
        }
        return cells;
    }

private:
    // What a formula over data may read besides column A.
    enum class Reach { Data, Formulas, Chains };

    int below(int n) { return int(rng.bounded(quint32(n))); }

    QString oneOf(std::initializer_list<const char *> options)
    {
        return QString::fromLatin1(*(options.begin() + below(int(options.size()))));
    }

    QString block(Reach reach)
    {
        const int top = below(kRows - 3);
        const int left = reach == Reach::Formulas ? below(2) : 0;
        const int right = reach == Reach::Formulas ? 1 : 0;
        return key(top, left) + QLatin1Char(':') + key(top + below(4), right);
    }

    QString operand(Reach reach)
    {
        if (reach == Reach::Chains && below(3) == 0)
            return key(below(kRows), 2 + below(2));
        if (below(4) == 0)
            return oneOf({"2", "\"b\"", "0", "TRUE", "1/0", "\"2020-01-31\"", "\"a\""});
        return key(below(kRows), reach == Reach::Formulas ? below(2) : 0);
    }

    // A formula from one of the function families.
    QString overData(int depth, Reach reach)
    {
        const QString x = depth > 0 && below(3) == 0 ? overData(depth - 1, Reach::Data) : operand(reach);
        const QString y = operand(reach == Reach::Chains ? Reach::Data : reach);
        const QString range = block(reach == Reach::Chains ? Reach::Data : reach);
        switch (below(12)) {
        case 0:
            return QStringLiteral("%1(%2,%3)")
                .arg(oneOf({"SUM", "AVERAGE", "MAX", "MIN", "COUNT", "COUNTA", "PRODUCT", "MEDIAN", "STDEV", "VAR",
                            "SUMPRODUCT"}),
                     range, x);
        case 1:
            return QStringLiteral("%1(%2,%3)").arg(oneOf({"ROUND", "MOD", "POWER", "LOG", "TRUNC", "CEILING"}), x, y);
        case 2:
            return QStringLiteral("%1(%2,%3)")
                .arg(oneOf({"SUMIF", "COUNTIF", "AVERAGEIF", "COUNTIFS"}), range,
                     oneOf({"\">1\"", "\"a*\"", "\"<>\"", "2", "\"=x\""}));
        case 3:
            return QStringLiteral("SUMIFS(%1,%2,%3)").arg(range, block(Reach::Data), oneOf({"\">0\"", "\"abc\""}));
        case 4:
            return QStringLiteral("%1(%2,%3,%4)")
                .arg(oneOf({"IF", "IFERROR", "IFNA", "IFS", "CHOOSE", "SWITCH"}), x, y, operand(Reach::Data));
        case 5:
            return QStringLiteral("%1(%2,%3)").arg(oneOf({"AND", "OR", "XOR"}), range, x);
        case 6:
            return QStringLiteral("%1(%2,%3,%4)")
                .arg(oneOf({"VLOOKUP", "HLOOKUP", "INDEX", "MATCH"}), x, range, oneOf({"1", "2", "0", "FALSE"}));
        case 7:
            return QStringLiteral("%1(%2)").arg(oneOf({"ROWS", "COLUMNS", "COUNTBLANK", "CONCAT"}), range);
        case 8:
            return QStringLiteral("%1(%2,%3)")
                .arg(oneOf({"CONCATENATE", "LEFT", "RIGHT", "REPT", "FIND", "SEARCH", "EXACT", "TEXT", "TEXTJOIN"}), x,
                     y);
        case 9:
            return QStringLiteral("%1(%2)").arg(oneOf({"LEN", "UPPER", "LOWER", "PROPER", "TRIM", "VALUE", "CODE",
                                                       "CHAR", "N", "NOT"}),
                                                x);
        case 10:
            return QStringLiteral("%1(%2)").arg(oneOf({"YEAR", "MONTH", "DAY", "WEEKDAY", "ISBLANK", "ISNUMBER",
                                                       "ISTEXT", "ISLOGICAL", "ISERROR", "ISERR", "ISNA"}),
                                                x);
        default:
            return QString::fromLatin1(*(std::initializer_list<const char *>{"DATE(2020,%1,%2)", "EDATE(%1,%2)",
                                                                             "DAYS(%1,%2)", "DATEDIF(1,%1,\"d\")&%2"}
                                             .begin()
                                         + below(4)))
                .arg(x, y);
        }
    }

    // A chain cell: the next link, read once, alone, in a range with its row's B cell, or through
    // a function, combined with a formula over data and formulas.
    QString link(int row, int nextRow, int col)
    {
        const QString next = key(nextRow, col);
        QString read;
        switch (below(4)) {
        case 0:
            read = next;
            break;
        case 1:
            // A range over the link and, in C, the B cell beside it; D reads the link alone, or
            // the range would hold a C cell and the reference would evaluate C's chain again for
            // every link of D.
            read = QStringLiteral("SUM(%1:%2)").arg(col == 2 ? key(nextRow, 1) : next, next);
            break;
        case 2:
            read = QStringLiteral("IFERROR(%1,0)").arg(next);
            break;
        default:
            read = QStringLiteral("N(%1)").arg(next);
            break;
        }
        switch (below(4)) {
        case 0:
            return read + QStringLiteral("+1");
        case 1:
            return QStringLiteral("%1*1+%2").arg(read, overData(1, Reach::Formulas));
        case 2:
            return QStringLiteral("ROUND(%1,2)&%2").arg(read, overData(0, Reach::Formulas));
        default:
            return QStringLiteral("%1-%2").arg(read, key(row, 1));
        }
    }

    QRandomGenerator rng;
};

// Whether some formula cell reaches itself through references and ranges, read from the tokens.
bool hasCycle(const QHash<QString, QString> &cells)
{
    QHash<QString, QStringList> edges;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (!it.value().startsWith(QLatin1Char('=')))
            continue;
        for (const Formula::Tok &t : Formula::tokenize(it.value().mid(1))) {
            int sheet = Formula::sheetOfKey(it.key());
            if (t.qualified) {
                const auto named = std::find_if(kSheetNames.cbegin(), kSheetNames.cend(), [&t](const QString &name) {
                    return name.compare(t.sheet, Qt::CaseInsensitive) == 0;
                });
                if (named == kSheetNames.cend())
                    continue;
                sheet = int(named - kSheetNames.cbegin());
            }
            if (t.kind == Formula::Tok::Ref)
                edges[it.key()] << Formula::sheetKey(sheet, t.text);
            if (t.kind == Formula::Tok::Range) {
                const Formula::RefPos a = Formula::parseRef(t.parts[0]);
                const Formula::RefPos b = Formula::parseRef(t.parts[1]);
                for (int r = std::min(a.row, b.row); r <= std::max(a.row, b.row); ++r) {
                    for (int c = std::min(a.col, b.col); c <= std::max(a.col, b.col); ++c)
                        edges[it.key()] << Formula::sheetKey(sheet, key(r, c));
                }
            }
        }
    }
    std::function<bool(const QString &, QSet<QString> &)> reaches = [&](const QString &from, QSet<QString> &path) {
        if (path.contains(from))
            return true;
        path.insert(from);
        for (const QString &to : edges.value(from)) {
            if (reaches(to, path))
                return true;
        }
        path.remove(from);
        return false;
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        QSet<QString> path;
        if (reaches(it.key(), path))
            return true;
    }
    return false;
}

QHash<QString, QString> shownAll(EngineFixture &sheet, const QStringList &order)
{
    QHash<QString, QString> shown;
    Formula::Pass pass(sheet.engine);
    // A formula evaluated as the model evaluates it: on its own sheet, its value kept for the pass.
    for (const QString &k : order) {
        const QString src = sheet.cells.value(k);
        shown.insert(k, src.startsWith(QLatin1Char('=')) ? sheet.engine.evalCell(k, src).text : sheet.shown(k));
    }
    return shown;
}

// What a run of random sheets exercised, so that a test can require that it meant something.
struct Tally {
    int cyclic = 0;
    int withErrors = 0;
    qint64 compared = 0;
    qint64 cut = 0; // in either mode
};

// Shows every cell of `count` sheets in both modes, the uncached reference row by row and the
// cached one in a random order, and compares them wherever both finished: a pass's work allowance
// is shared by its cells, so which cells a cyclic sheet leaves cut depends on the order and on how
// much work each mode spends.
template<typename Generator>
void compareModes(Generator &gen, int count, const QStringList &rowMajor, Tally &tally)
{
    QRandomGenerator orders(count);
    for (int i = 0; i < count; ++i) {
        EngineFixture sheet;
        sheet.cells = gen.sheet();
        sheet.engine.setSheets(kSheetNames);
        sheet.engine.setCaching(false);
        const QHash<QString, QString> reference = shownAll(sheet, rowMajor);
        QStringList order = rowMajor;
        for (qsizetype k = order.size() - 1; k > 0; --k)
            order.swapItemsAt(k, orders.bounded(k + 1));
        sheet.engine.setCaching(true);
        const QHash<QString, QString> cached = shownAll(sheet, order);
        for (const QString &k : rowMajor) {
            if (reference[k] == QLatin1String("#ERR") || cached[k] == QLatin1String("#ERR")) {
                ++tally.cut;
                continue;
            }
            ++tally.compared;
            QVERIFY2(cached[k] == reference[k],
                     qPrintable(QStringLiteral("sheet %1, %2 %3: cached %4, reference %5")
                                    .arg(i)
                                    .arg(k, sheet.cells.value(k), cached[k], reference[k])));
        }
        tally.cyclic += hasCycle(sheet.cells) ? 1 : 0;
        tally.withErrors += std::any_of(reference.cbegin(), reference.cend(),
                                        [](const QString &text) { return text.startsWith(QLatin1Char('#')); });
    }
}

QStringList keysOf(int rows, int cols, int sheets = 1)
{
    QStringList keys;
    for (int on = 0; on < sheets; ++on)
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c)
                keys << Formula::sheetKey(on, key(r, c));
        }
    return keys;
}
} // namespace

class TestPassCache : public QObject {
    Q_OBJECT

private slots:
    void cachedEqualsUncachedOnRandomSheets();
    void cachedEqualsUncachedAcrossTwoSheets();
    void cachedEqualsUncachedOnChainSheets();
    void doublingColumnFinishesInAPass();
    void cellReadOnceInAPass();
    void rangeReusedOnlyWithoutCut_data();
    void rangeReusedOnlyWithoutCut();
    void innerPassKeepsOuterCache();
    void passesDoNotShareValues();
    void cyclicColumnIsCutAndThePassGoesOn();
    void spentPassLeavesAWholeSheetFormula();
};

void TestPassCache::cachedEqualsUncachedOnRandomSheets()
{
    SheetGenerator gen(20240611);
    Tally tally;
    compareModes(gen, 1500, keysOf(kRows, kCols), tally);
    if (QTest::currentTestFailed())
        return;
    // Small sheets stay within every bound; the comparison means something only if they
    // exercise cycles and errors often.
    QCOMPARE(tally.cut, 0);
    QVERIFY2(tally.cyclic > 300, qPrintable(QString::number(tally.cyclic)));
    QVERIFY2(tally.withErrors > 300, qPrintable(QString::number(tally.withErrors)));
}

void TestPassCache::cachedEqualsUncachedAcrossTwoSheets()
{
    SheetGenerator gen(20261214, 2);
    Tally tally;
    compareModes(gen, 800, keysOf(kRows, kCols, 2), tally);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tally.cut, 0);
    QVERIFY2(tally.cyclic > 300, qPrintable(QString::number(tally.cyclic)));
    QVERIFY2(tally.withErrors > 300, qPrintable(QString::number(tally.withErrors)));
}

void TestPassCache::cachedEqualsUncachedOnChainSheets()
{
    ChainSheetGenerator gen(20250301);
    Tally tally;
    compareModes(gen, 300, keysOf(ChainSheetGenerator::kRows, 4), tally);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(tally.cut * 50 < tally.compared,
             qPrintable(QStringLiteral("%1 of %2").arg(tally.cut).arg(tally.compared)));
    QVERIFY2(tally.cyclic > 50, qPrintable(QString::number(tally.cyclic)));
    QVERIFY2(tally.withErrors > 200, qPrintable(QString::number(tally.withErrors)));
}

void TestPassCache::doublingColumnFinishesInAPass()
{
    // B_i = SUM(B$1:B_(i-1)) + 1 needs about 2^49 evaluations without reuse.
    EngineFixture sheet;
    sheet.cells.insert(QStringLiteral("B1"), QStringLiteral("1"));
    for (int i = 2; i <= 50; ++i)
        sheet.cells.insert(QStringLiteral("B%1").arg(i), QStringLiteral("=SUM(B$1:B%1)+1").arg(i - 1));
    Formula::Pass pass(sheet.engine);
    for (int i = 2; i <= 50; ++i)
        QCOMPARE(sheet.shown(QStringLiteral("B%1").arg(i)), Formula::numberText(std::ldexp(1.0, i - 1)));
    QCOMPARE(sheet.shown(QStringLiteral("B50")), QStringLiteral("562949953421312"));
}

void TestPassCache::cellReadOnceInAPass()
{
    for (bool caching : {true, false}) {
        EngineFixture sheet({{QStringLiteral("=B1+B1"), QStringLiteral("5")}});
        sheet.engine.setCaching(caching);
        Formula::Pass pass(sheet.engine);
        QCOMPARE(sheet.engine.eval(QStringLiteral("=A1+A1")), QStringLiteral("20"));
        QCOMPARE(sheet.reads, caching ? 2 : 6);
    }
}

// Empty cells are never remembered one by one, so reads show whether the range as a whole was. A
// value that met a cycle cut is found again within the formula that resolved it (the path is the
// same), never by the next formula.
void TestPassCache::rangeReusedOnlyWithoutCut_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("readsCached");
    QTest::addColumn<int>("readsAgainCached");
    QTest::addColumn<int>("readsUncached");

    // The same bounds however written: the second range costs no read, nor does the next formula.
    QTest::newRow("empty range named twice")
        << QList<QStringList>{} << QStringLiteral("=SUM(C1:C3)+COUNT(C$1:$C$3)") << QStringLiteral("0") << 3 << 0 << 6;
    // A1 meets the cut of its own reference, so the range holding it is built again by the next formula.
    QTest::newRow("range through a cycle")
        << QList<QStringList>{{QStringLiteral("=SUM(A1:A2)")}, {QStringLiteral("5")}}
        << QStringLiteral("=SUM(A1:A2)+SUM(A1:A2)") << QStringLiteral("20") << 2 << 1 << 6;
    QTest::newRow("cell through a cycle read twice")
        << QList<QStringList>{{QStringLiteral("=SUM(A1:A2)")}, {QStringLiteral("5")}} << QStringLiteral("=A1*A1")
        << QStringLiteral("25") << 2 << 1 << 4;
}

void TestPassCache::rangeReusedOnlyWithoutCut()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    QFETCH(int, readsCached);
    QFETCH(int, readsAgainCached);
    QFETCH(int, readsUncached);
    for (bool caching : {true, false}) {
        EngineFixture sheet(rows);
        sheet.engine.setCaching(caching);
        Formula::Pass pass(sheet.engine);
        QCOMPARE(sheet.engine.eval(formula), expected);
        QCOMPARE(sheet.reads, caching ? readsCached : readsUncached);
        sheet.reads = 0;
        QCOMPARE(sheet.engine.eval(formula), expected);
        QCOMPARE(sheet.reads, caching ? readsAgainCached : readsUncached);
    }
}

void TestPassCache::innerPassKeepsOuterCache()
{
    EngineFixture sheet({{QStringLiteral("=1+1")}});
    Formula::Pass outer(sheet.engine);
    QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("2"));
    {
        Formula::Pass inner(sheet.engine);
        QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("2"));
    }
    QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("2"));
    QCOMPARE(sheet.reads, 1);
}

void TestPassCache::passesDoNotShareValues()
{
    EngineFixture sheet({{QStringLiteral("1"), QStringLiteral("=A1*10")}});
    {
        Formula::Pass pass(sheet.engine);
        QCOMPARE(sheet.engine.eval(QStringLiteral("=B1")), QStringLiteral("10"));
    }
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("2"));
    Formula::Pass pass(sheet.engine);
    QCOMPARE(sheet.engine.eval(QStringLiteral("=B1")), QStringLiteral("20"));
}

void TestPassCache::cyclicColumnIsCutAndThePassGoesOn()
{
    EngineFixture sheet;
    for (int i = 1; i <= 50; ++i)
        sheet.cells.insert(QStringLiteral("B%1").arg(i), QStringLiteral("=SUM(B$1:B$50)"));
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("5"));
    sheet.cells.insert(QStringLiteral("C1"), QStringLiteral("=A1*2"));
    sheet.cells.insert(QStringLiteral("C2"), QStringLiteral("=SUM(A1:A50)+C1"));
    Formula::Pass pass(sheet.engine);
    for (int i = 1; i <= 50; ++i)
        QCOMPARE(sheet.shown(QStringLiteral("B%1").arg(i)), QStringLiteral("#ERR"));
    QCOMPARE(sheet.shown(QStringLiteral("C1")), QStringLiteral("10"));
    QCOMPARE(sheet.shown(QStringLiteral("C2")), QStringLiteral("15"));
}

// Once cycles have spent the pass's work, a formula over the rest of the sheet still gets its value,
// and the cell source is read no more often than the bounds allow.
void TestPassCache::spentPassLeavesAWholeSheetFormula()
{
    EngineFixture sheet;
    for (int row = 1; row <= 50; ++row) {
        sheet.cells.insert(QStringLiteral("B%1").arg(row), QStringLiteral("=SUM(B$1:B$50)"));
        for (char16_t col = u'C'; col <= u'Z'; ++col)
            sheet.cells.insert(QChar(col) + QString::number(row), QStringLiteral("1"));
    }
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("=SUM(C1:Z50)"));
    Formula::Pass pass(sheet.engine);
    for (int row = 1; row <= 50; ++row)
        QCOMPARE(sheet.shown(QStringLiteral("B%1").arg(row)), QStringLiteral("#ERR"));
    QCOMPARE(sheet.shown(QStringLiteral("A1")), QStringLiteral("1200"));
    QVERIFY2(sheet.reads <= Bounds::kPassWork + 51 * Bounds::kFloorWork, qPrintable(QString::number(sheet.reads)));
}

QTEST_APPLESS_MAIN(TestPassCache)
#include "tst_passcache.moc"
