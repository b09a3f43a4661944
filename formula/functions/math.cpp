// Aggregates over flattened numbers (SUM to SUMPRODUCT) and math on single numbers (ROUND to PI).
// Aggregates see only what flatNums keeps, so truth values, texts that are no numbers and error
// cells inside ranges are skipped rather than reported.
#include "table.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fn {
namespace {

double total(const QList<double> &xs)
{
    double s = 0;
    for (double x : xs)
        s += x;
    return s;
}

QList<double> numbers(const Args &a)
{
    return Formula::flatNums(a.all());
}

// How many flattened values are (or are not) empty cells.
qsizetype countEmpty(const Args &a, bool empty)
{
    qsizetype n = 0;
    eachValue(a.all(), [&n, empty](const Value &v) { n += (v.kind == Value::Empty) == empty ? 1 : 0; });
    return n;
}

// The sum and count of the numbers, read in place, adding in the order numbers() lists them.
std::pair<double, qsizetype> sumAndCount(const Args &a)
{
    double s = 0;
    qsizetype n = 0;
    eachNumber(a.all(), [&](double x) {
        s += x;
        ++n;
    });
    return {s, n};
}

// Running extreme: starts at the first number and moves only on a strictly better one, so a NaN
// in first place stays, while a later NaN never replaces anything.
template<typename Better>
Value extreme(const Args &a, Better better)
{
    bool any = false;
    double best = 0;
    eachNumber(a.all(), [&](double x) {
        if (!any || better(x, best))
            best = x;
        any = true;
    });
    return numV(best);
}

// Sample variance; false with fewer than two numbers.
bool sampleVariance(const QList<double> &xs, double *var)
{
    if (xs.size() < 2)
        return false;
    const double mean = total(xs) / double(xs.size());
    double ss = 0;
    for (double x : xs)
        ss += (x - mean) * (x - mean);
    *var = ss / double(xs.size() - 1);
    return true;
}

double scale(const Args &a)
{
    return std::pow(10.0, a.numAt(1));
}

// The CEILING and FLOOR step: a missing or zero step is 1.
double step(const Args &a)
{
    const double s = a.numAt(1);
    return s == 0 ? 1 : s;
}

} // namespace

Value sum(const Args &a)
{
    return numV(sumAndCount(a).first);
}

Value average(const Args &a)
{
    const auto [s, n] = sumAndCount(a);
    if (n == 0)
        return errV(Error::divZero());
    return numV(s / double(n));
}

Value count(const Args &a)
{
    return numV(double(sumAndCount(a).second));
}

Value countA(const Args &a)
{
    return numV(double(countEmpty(a, false)));
}

Value countBlank(const Args &a)
{
    return numV(double(countEmpty(a, true)));
}

Value max(const Args &a)
{
    return extreme(a, [](double x, double best) { return x > best; });
}

Value min(const Args &a)
{
    return extreme(a, [](double x, double best) { return x < best; });
}

Value product(const Args &a)
{
    double p = 1;
    eachNumber(a.all(), [&p](double x) { p *= x; });
    return numV(p);
}

Value median(const Args &a)
{
    QList<double> xs = numbers(a);
    if (xs.isEmpty())
        return numV(0);
    // NaN (LN of a negative number, say) would break the ordering std::sort relies on; it is
    // put after every number instead.
    std::sort(xs.begin(), xs.end(), [](double x, double y) { return x < y || (!std::isnan(x) && std::isnan(y)); });
    const qsizetype n = xs.size();
    if (n % 2)
        return numV(xs.at(n / 2));
    return numV((xs.at(n / 2 - 1) + xs.at(n / 2)) * 0.5);
}

Value var(const Args &a)
{
    double v = 0;
    if (!sampleVariance(numbers(a), &v))
        return errV(Error::divZero());
    return numV(v);
}

Value stdev(const Args &a)
{
    double v = 0;
    if (!sampleVariance(numbers(a), &v))
        return errV(Error::divZero());
    return numV(std::sqrt(v));
}

Value sumProduct(const Args &a)
{
    QList<QList<double>> lists;
    qsizetype longest = 0;
    for (const Value &arg : a.all()) {
        QList<double> list;
        if (arg.kind == Value::Range) {
            for (const auto &row : rowsOf(arg))
                for (const Value &cell : row)
                    list.append(Formula::toNum(cell));
        } else {
            list.append(Formula::toNum(arg));
        }
        longest = std::max(longest, list.size());
        lists.append(list);
    }
    // Unequal lengths are no error: a shorter list contributes 0 beyond its end.
    double s = 0;
    for (qsizetype l = 0; l < longest; ++l) {
        double p = 1;
        for (const QList<double> &list : lists)
            p *= l < list.size() ? list.at(l) : 0.0;
        s += p;
    }
    return numV(s);
}

// The digits of the rounding functions keep their fraction: ROUND(x, 0.5) scales by 10^0.5.
Value round(const Args &a)
{
    const double p = scale(a);
    return numV(std::round(a.numAt(0) * p) / p);
}

Value roundUp(const Args &a)
{
    const double x = a.numAt(0), p = scale(a);
    const double r = std::ceil(std::fabs(x) * p) / p;
    return numV(x < 0 ? -r : r);
}

Value roundDown(const Args &a)
{
    const double x = a.numAt(0), p = scale(a);
    const double r = std::trunc(std::fabs(x) * p) / p;
    return numV(x < 0 ? -r : r);
}

Value intFloor(const Args &a)
{
    return numV(std::floor(a.numAt(0)));
}

Value trunc(const Args &a)
{
    const double p = scale(a);
    return numV(std::trunc(a.numAt(0) * p) / p);
}

Value mod(const Args &a)
{
    const double x = a.numAt(0), d = a.numAt(1);
    if (d == 0)
        return errV(Error::divZero());
    return numV(x - d * std::floor(x / d));
}

Value power(const Args &a)
{
    return numV(std::pow(a.numAt(0), a.numAt(1)));
}

Value sqrt(const Args &a)
{
    const double x = a.numAt(0);
    if (x < 0)
        return errV(Error::num());
    return numV(std::sqrt(x));
}

Value abs(const Args &a)
{
    return numV(std::fabs(a.numAt(0)));
}

Value sign(const Args &a)
{
    const double x = a.numAt(0);
    return numV(x > 0 ? 1 : x < 0 ? -1 : 0);
}

Value exp(const Args &a)
{
    return numV(std::exp(a.numAt(0)));
}

// The logarithms check no domain: 0 gives minus infinity and a negative number NaN, both shown
// as "#NUM!".
Value ln(const Args &a)
{
    return numV(std::log(a.numAt(0)));
}

Value log(const Args &a)
{
    if (a.count() < 2)
        return numV(std::log10(a.numAt(0)));
    return numV(std::log(a.numAt(0)) / std::log(a.numAt(1)));
}

Value log10(const Args &a)
{
    return numV(std::log10(a.numAt(0)));
}

Value ceiling(const Args &a)
{
    const double s = step(a);
    return numV(s * std::ceil(a.numAt(0) / s));
}

Value floor(const Args &a)
{
    const double s = step(a);
    return numV(s * std::floor(a.numAt(0) / s));
}

Value pi(const Args &)
{
    return numV(3.141592653589793);
}

} // namespace fn
