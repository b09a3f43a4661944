// The criterion test (matchCrit) and the conditional aggregates built on it: SUMIF, COUNTIF,
// AVERAGEIF, SUMIFS and COUNTIFS. A criterion is read once per call and then tested against every
// cell, so a wildcard pattern is prepared once per call, not once per cell.
#include "table.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace fn {
namespace {

// A wildcard criterion, matched the way the pattern "^" + escaped operand + "$" with "*" as ".*"
// and "?" as "." matches (default options), but in time proportional to the texts' lengths: a
// backtracking regex takes seconds per cell for a criterion such as *a*a*a*a*a*b.
class Wildcard {
public:
    explicit Wildcard(const QString &pattern) { valid = decode(pattern, true, tokens); }

    bool matches(const QString &text) const
    {
        QList<char32_t> t;
        if (!valid || !decode(text, false, t))
            return false; // a text that is not valid UTF-16 matches no pattern
        if (whole(t))
            return true;
        // "$" also matches just before a final line break.
        if (!t.isEmpty() && t.last() == U'\n') {
            t.removeLast();
            return whole(t);
        }
        return false;
    }

private:
    static constexpr char32_t kAny = 0xFFFFFFFF; // "?": one character, not a line break
    static constexpr char32_t kRun = 0xFFFFFFFE; // "*": any characters, no line break among them

    // The code points of s, with the two wildcards as tokens when asked; false for a lone surrogate.
    static bool decode(const QString &s, bool wild, QList<char32_t> &out)
    {
        out.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
                out.append(QChar::surrogateToUcs4(c, s.at(i + 1)));
                ++i;
            } else if (c.isSurrogate()) {
                return false;
            } else if (wild && c == QLatin1Char('*')) {
                out.append(kRun);
            } else if (wild && c == QLatin1Char('?')) {
                out.append(kAny);
            } else {
                out.append(c.unicode());
            }
        }
        return true;
    }

    // Neither wildcard matches a line break, so the k-th line break of the text can only be the
    // k-th one of the pattern: the lines match pairwise.
    bool whole(const QList<char32_t> &t) const
    {
        qsizetype p0 = 0;
        qsizetype t0 = 0;
        for (;;) {
            const qsizetype p1 = tokens.indexOf(U'\n', p0);
            const qsizetype t1 = t.indexOf(U'\n', t0);
            if ((p1 < 0) != (t1 < 0))
                return false;
            const qsizetype pEnd = p1 < 0 ? tokens.size() : p1;
            const qsizetype tEnd = t1 < 0 ? t.size() : t1;
            if (!line(tokens.constData() + p0, pEnd - p0, t.constData() + t0, tEnd - t0))
                return false;
            if (p1 < 0)
                return true;
            p0 = p1 + 1;
            t0 = t1 + 1;
        }
    }

    // One line: on a mismatch, only the latest run needs to take one more character.
    static bool line(const char32_t *p, qsizetype m, const char32_t *t, qsizetype n)
    {
        qsizetype i = 0, j = 0, run = -1, mark = 0;
        while (i < n) {
            if (j < m && (p[j] == kAny || p[j] == t[i])) {
                ++i;
                ++j;
            } else if (j < m && p[j] == kRun) {
                run = j++;
                mark = i;
            } else if (run >= 0) {
                j = run + 1;
                i = ++mark;
            } else {
                return false;
            }
        }
        while (j < m && p[j] == kRun)
            ++j;
        return j == m;
    }

    QList<char32_t> tokens;
    bool valid = false;
};

class Criterion {
public:
    explicit Criterion(const Value &criterion);
    bool matches(const Value &value) const;
    // The cell k of a range, whose folded text the range keeps for the pass.
    bool matches(const RangeCells &cells, qsizetype k) const;

private:
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
    // The test, with the value's folded text made only if it is compared as a text.
    template<typename Folded>
    bool test(const Value &value, Folded folded) const;
    bool compareNumbers(double x) const;
    bool compareTexts(const QString &a) const;

    bool isNumber = false; // a Num criterion: plain numeric equality
    double number = 0; // that number, or the operand read as a number
    bool operandIsNumber = false;
    Op op = Op::Eq;
    QString operand; // lower-cased
    std::optional<Wildcard> pattern; // set when the operand holds a wildcard
};

Criterion::Criterion(const Value &criterion)
{
    if (criterion.kind == Value::Num) {
        isNumber = true;
        number = criterion.num;
        return;
    }
    // The two-character operators come first so that "<=" is not read as "<" then "=".
    static const QRegularExpression opRe(QStringLiteral("^(<=|>=|<>|<|>|=)?(.*)$"));
    static const QHash<QString, Op> ops = {
        {QStringLiteral("<="), Op::Le}, {QStringLiteral(">="), Op::Ge}, {QStringLiteral("<>"), Op::Ne},
        {QStringLiteral("<"), Op::Lt},  {QStringLiteral(">"), Op::Gt},  {QStringLiteral("="), Op::Eq},
    };
    const QString s = Formula::toStr(criterion);
    const QRegularExpressionMatch m = opRe.match(s);
    QString opText;
    QString raw;
    if (m.hasMatch()) {
        opText = m.captured(1);
        raw = m.captured(2);
    } else {
        // "." stops at a line break, so a criterion with one inside never matches the pattern;
        // its operator is read the same way and the operand is the whole rest, line breaks kept.
        for (const char *candidate : {"<=", ">=", "<>", "<", ">", "="}) {
            if (s.startsWith(QLatin1String(candidate))) {
                opText = QLatin1String(candidate);
                break;
            }
        }
        raw = s.mid(opText.size());
    }
    op = ops.value(opText, Op::Eq);
    number = raw.toDouble(&operandIsNumber);
    operand = raw.toLower();

    if (op != Op::Ne && (operand.contains(QLatin1Char('*')) || operand.contains(QLatin1Char('?'))))
        pattern.emplace(operand);
}

bool Criterion::compareNumbers(double x) const
{
    switch (op) {
    case Op::Eq:
        return x == number;
    case Op::Ne:
        return x != number;
    case Op::Lt:
        return x < number;
    case Op::Gt:
        return x > number;
    case Op::Le:
        return x <= number;
    case Op::Ge:
        return x >= number;
    }
    return false;
}

// On texts every operator but "<>" tests equality or a wildcard match: ">b" finds only b.
bool Criterion::compareTexts(const QString &a) const
{
    if (op == Op::Ne)
        return a != operand;
    if (operand.isEmpty())
        return a.isEmpty();
    if (pattern)
        return pattern->matches(a);
    return a == operand;
}

template<typename Folded>
bool Criterion::test(const Value &value, Folded folded) const
{
    if (isNumber)
        return Formula::toNum(value) == number;
    // Only a numeric cell compares as a number; a truth value, empty cell or error always
    // compares as text, even against a numeric operand.
    if (operandIsNumber && Formula::isNumV(value))
        return compareNumbers(Formula::toNum(value));
    return compareTexts(folded());
}

bool Criterion::matches(const Value &value) const
{
    return test(value, [&value] { return foldedText(value); });
}

bool Criterion::matches(const RangeCells &cells, qsizetype k) const
{
    if (k >= cells.size())
        return matches(Value::makeEmpty());
    return test(cells.at(k), [&cells, k]() -> const QString & { return cells.folded(k); });
}

// One (cells, criterion) pair of SUMIFS or COUNTIFS.
struct Pair {
    RangeCells cells;
    Criterion criterion;
};

// The pairs from argument `first` on, two arguments each; a last criterion left out is Empty.
std::vector<Pair> pairsFrom(const Args &a, int first)
{
    std::vector<Pair> pairs;
    for (int l = first; l < a.count(); l += 2)
        pairs.push_back(Pair{a.cellsAt(l), Criterion(a.argAt(l + 1))});
    return pairs;
}

bool allMatch(const std::vector<Pair> &pairs, qsizetype k)
{
    for (const Pair &p : pairs) {
        if (!p.criterion.matches(p.cells, k))
            return false;
    }
    return true;
}

// SUMIF and AVERAGEIF: the sum over matching positions of the sum range (the criteria range
// itself when the third argument is missing or no range), and how many positions matched.
// A sum range shorter than the criteria range adds 0 beyond its end.
double sumMatching(const Args &a, qsizetype *matched)
{
    const RangeCells cells = a.cellsAt(0);
    const RangeCells sums = a.cellsAt(a.count() > 2 && a.isRangeAt(2) ? 2 : 0);
    const Criterion criterion(a.argAt(1));
    double s = 0;
    *matched = 0;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        if (!criterion.matches(cells, k))
            continue;
        ++*matched;
        if (k < sums.size())
            s += Formula::toNum(sums.at(k));
    }
    return s;
}

} // namespace

Value sumIf(const Args &a)
{
    qsizetype matched = 0;
    return numV(sumMatching(a, &matched));
}

Value averageIf(const Args &a)
{
    qsizetype matched = 0;
    const double s = sumMatching(a, &matched);
    if (matched == 0)
        return errV(Error::divZero());
    return numV(s / double(matched));
}

Value countIf(const Args &a)
{
    // Unlike the other conditional aggregates, a single value is tested as a list of one.
    const RangeCells cells = RangeCells::orSingle(a.at(0));
    const Criterion criterion(a.argAt(1));
    qsizetype n = 0;
    for (qsizetype k = 0; k < cells.size(); ++k)
        n += criterion.matches(cells, k) ? 1 : 0;
    return numV(double(n));
}

Value sumIfs(const Args &a)
{
    const RangeCells sums = a.cellsAt(0);
    const std::vector<Pair> pairs = pairsFrom(a, 1);
    double s = 0;
    for (qsizetype k = 0; k < sums.size(); ++k)
        if (allMatch(pairs, k))
            s += Formula::toNum(sums.at(k));
    return numV(s);
}

Value countIfs(const Args &a)
{
    // The table asks for the first range, so there is a first pair to run over.
    const std::vector<Pair> pairs = pairsFrom(a, 0);
    double n = 0;
    for (qsizetype k = 0; k < pairs.front().cells.size(); ++k)
        if (allMatch(pairs, k))
            ++n;
    return numV(n);
}

} // namespace fn

bool Formula::matchCrit(const Value &value, const Value &criterion)
{
    return fn::Criterion(criterion).matches(value);
}
