// The criterion test (matchCrit) and the conditional aggregates built on it: SUMIF, COUNTIF,
// AVERAGEIF, SUMIFS and COUNTIFS. A criterion is read once per call and then tested against every
// cell, so a wildcard pattern is compiled once per call, not once per cell.
#include "table.h"

#include <QRegularExpression>

#include <algorithm>

namespace fn {
namespace {

class Criterion {
public:
    explicit Criterion(const Value &criterion);
    bool matches(const Value &value) const;

private:
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
    bool compareNumbers(double x) const;
    bool compareTexts(const QString &a) const;

    bool isNumber = false;      // a Num criterion: plain numeric equality
    double number = 0;          // that number, or the operand read as a number
    bool operandIsNumber = false;
    Op op = Op::Eq;
    QString operand;            // lower-cased
    QRegularExpression pattern; // set when the operand holds a wildcard
    bool hasPattern = false;
};

Criterion::Criterion(const Value &criterion)
{
    if (criterion.kind == Value::Num) {
        isNumber = true;
        number = criterion.num;
        return;
    }
    // The two-character operators come first so that "<=" is not read as "<" then "=". A text
    // the pattern cannot match (a line break inside) reads as "=" with an empty operand.
    static const QRegularExpression opRe(QStringLiteral("^(<=|>=|<>|<|>|=)?(.*)$"));
    const QRegularExpressionMatch m = opRe.match(Formula::toStr(criterion));
    const QString opText = m.captured(1);
    static const QHash<QString, Op> ops = {
        {QStringLiteral("<="), Op::Le}, {QStringLiteral(">="), Op::Ge},
        {QStringLiteral("<>"), Op::Ne}, {QStringLiteral("<"), Op::Lt},
        {QStringLiteral(">"), Op::Gt},  {QStringLiteral("="), Op::Eq},
    };
    op = ops.value(opText, Op::Eq);
    const QString raw = m.captured(2);
    number = raw.toDouble(&operandIsNumber);
    operand = raw.toLower();

    if (op != Op::Ne && (operand.contains(QLatin1Char('*')) || operand.contains(QLatin1Char('?')))) {
        QString re = QRegularExpression::escape(operand);
        re.replace(QLatin1String("\\*"), QLatin1String(".*"));
        re.replace(QLatin1String("\\?"), QLatin1String("."));
        pattern.setPattern(QLatin1Char('^') + re + QLatin1Char('$'));
        hasPattern = true;
    }
}

bool Criterion::compareNumbers(double x) const
{
    switch (op) {
    case Op::Eq: return x == number;
    case Op::Ne: return x != number;
    case Op::Lt: return x < number;
    case Op::Gt: return x > number;
    case Op::Le: return x <= number;
    case Op::Ge: return x >= number;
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
    if (hasPattern)
        return pattern.match(a).hasMatch();
    return a == operand;
}

bool Criterion::matches(const Value &value) const
{
    if (isNumber)
        return Formula::toNum(value) == number;
    // Only a numeric cell compares as a number; a truth value, empty cell or error always
    // compares as text, even against a numeric operand.
    if (operandIsNumber && Formula::isNumV(value))
        return compareNumbers(Formula::toNum(value));
    return compareTexts(Formula::toStr(value).toLower());
}

// One (cells, criterion) pair of SUMIFS or COUNTIFS.
struct Pair {
    QList<Value> cells;
    Criterion criterion;
};

// The pairs from argument `first` on, two arguments each; a last criterion left out is Empty.
QList<Pair> pairsFrom(const Args &a, int first)
{
    QList<Pair> pairs;
    for (int l = first; l < a.count(); l += 2)
        pairs.append(Pair{a.cellsAt(l), Criterion(a.argAt(l + 1))});
    return pairs;
}

bool allMatch(const QList<Pair> &pairs, qsizetype k)
{
    for (const Pair &p : pairs) {
        const Value cell = k < p.cells.size() ? p.cells.at(k) : Value::makeEmpty();
        if (!p.criterion.matches(cell))
            return false;
    }
    return true;
}

// SUMIF and AVERAGEIF: the sum over matching positions of the sum range (the criteria range
// itself when the third argument is missing or no range), and how many positions matched.
// A sum range shorter than the criteria range adds 0 beyond its end.
double sumMatching(const Args &a, qsizetype *matched)
{
    const QList<Value> cells = a.cellsAt(0);
    const QList<Value> sums = a.count() > 2 && a.isRangeAt(2) ? a.cellsAt(2) : cells;
    const Criterion criterion(a.argAt(1));
    double s = 0;
    *matched = 0;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        if (!criterion.matches(cells.at(k)))
            continue;
        ++*matched;
        if (k < sums.size())
            s += Formula::toNum(sums.at(k));
    }
    return s;
}

} // namespace

// A call without its first argument (as the insert-function dialog writes it) has nothing to
// test, and answers "#VALUE!" like any other call missing a required argument.
Value sumIf(const Args &a)
{
    if (!a.has(0))
        return errV("#VALUE!");
    qsizetype matched = 0;
    return numV(sumMatching(a, &matched));
}

Value averageIf(const Args &a)
{
    if (!a.has(0))
        return errV("#VALUE!");
    qsizetype matched = 0;
    const double s = sumMatching(a, &matched);
    if (matched == 0)
        return errV("#DIV/0!");
    return numV(s / double(matched));
}

Value countIf(const Args &a)
{
    if (!a.has(0))
        return errV("#VALUE!");
    // Unlike the other conditional aggregates, a single value is tested as a list of one.
    const QList<Value> cells = a.isRangeAt(0) ? a.cellsAt(0) : QList<Value>{a.at(0)};
    const Criterion criterion(a.argAt(1));
    return numV(double(std::count_if(cells.cbegin(), cells.cend(),
                                     [&](const Value &v) { return criterion.matches(v); })));
}

Value sumIfs(const Args &a)
{
    if (!a.has(0))
        return errV("#VALUE!");
    const QList<Value> sums = a.cellsAt(0);
    const QList<Pair> pairs = pairsFrom(a, 1);
    double s = 0;
    for (qsizetype k = 0; k < sums.size(); ++k)
        if (allMatch(pairs, k))
            s += Formula::toNum(sums.at(k));
    return numV(s);
}

Value countIfs(const Args &a)
{
    if (!a.has(0))
        return errV("#VALUE!");
    const QList<Pair> pairs = pairsFrom(a, 0);
    double n = 0;
    for (qsizetype k = 0; k < pairs.first().cells.size(); ++k)
        if (allMatch(pairs, k))
            ++n;
    return numV(n);
}

} // namespace fn

bool Formula::matchCrit(const Value &value, const Value &criterion)
{
    return fn::Criterion(criterion).matches(value);
}
