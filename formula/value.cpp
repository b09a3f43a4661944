// Values and the conversions every stage uses to read them as numbers, texts, truth values,
// single cells and dates. None of them fails: what cannot be converted becomes 0, "" or false.
#include "formula/formula.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {
Formula::Value cleared(int kind)
{
    Formula::Value v;
    v.kind = kind;
    return v;
}

const QDate &serialEpoch()
{
    static const QDate epoch(1899, 12, 30);
    return epoch;
}
} // namespace

Formula::Value Formula::Value::makeNum(double n)
{
    Value v = cleared(Num);
    v.num = n;
    return v;
}

Formula::Value Formula::Value::makeStr(const QString &s)
{
    Value v = cleared(Str);
    v.text = s;
    return v;
}

Formula::Value Formula::Value::makeBool(bool b)
{
    Value v = cleared(Bool);
    v.boolean = b;
    return v;
}

Formula::Value Formula::Value::makeEmpty()
{
    return cleared(Empty);
}

Formula::Value Formula::Value::makeErr(const QString &code)
{
    Value v = cleared(Err);
    v.text = code;
    return v;
}

Formula::Value Formula::Value::makeRange(std::shared_ptr<QList<QList<Value>>> rows)
{
    Value v = cleared(Range);
    v.range = std::move(rows);
    return v;
}

double Formula::toNum(const Value &v)
{
    switch (v.kind) {
    case Value::Num:
        return v.num;
    case Value::Bool:
        return v.boolean ? 1 : 0;
    case Value::Empty:
        return 0;
    default: {
        bool ok = false;
        const double x = v.text.toDouble(&ok);
        return ok ? x : 0;
    }
    }
}

bool Formula::isNumV(const Value &v)
{
    if (v.kind == Value::Num)
        return true;
    if (v.kind != Value::Str || v.text.isEmpty())
        return false;
    bool ok = false;
    v.text.toDouble(&ok);
    return ok;
}

bool Formula::toBool(const Value &v)
{
    if (v.kind == Value::Bool)
        return v.boolean;
    if (v.kind == Value::Num)
        return v.num != 0; // a NaN is true
    const QString upper = v.text.toUpper();
    if (upper == QLatin1String("TRUE"))
        return true;
    if (upper == QLatin1String("FALSE") || upper.isEmpty())
        return false;
    return toNum(v) != 0;
}

namespace {
// Significant digits (no trailing zeros) and the power of ten of the first, laid out as "%.15g"
// lays them out: plain from 1e-4 up to 1e15, in exponent form beyond.
QString generalText(bool negative, const char *digits, int count, int exponent)
{
    char text[48];
    char *out = text;
    if (negative)
        *out++ = '-';
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int power = std::abs(exponent);
        if (power < 10)
            *out++ = '0';
        out = std::to_chars(out, text + sizeof text, power).ptr;
    } else if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exponent - 1, '0');
        out = std::copy_n(digits, count, out);
    } else {
        const int whole = exponent + 1;
        out = std::copy_n(digits, std::min(count, whole), out);
        out = std::fill_n(out, std::max(0, whole - count), '0');
        if (count > whole) {
            *out++ = '.';
            out = std::copy(digits + whole, digits + count, out);
        }
    }
    return QString::fromLatin1(text, int(out - text));
}

// Significant digits, without trailing zeros, and the power of ten of the first.
struct Digits {
    char at[48];
    int count = 0;
    int exponent = 0;

    void trim()
    {
        while (count > 1 && at[count - 1] == '0')
            --count;
    }
};

// The digits of r when `scaled`, r times 1e10 and a whole number, lies below 2^53: it is then
// exact, and r is the double nearest to it divided by 1e10, so r's shortest exact digits are
// those of a whole number when they number fifteen at most (any decimal of fifteen digits comes
// back from the double nearest to it). False when there are more.
bool wholeDigits(double scaled, Digits &d)
{
    if (!(std::fabs(scaled) < 9007199254740992.0))
        return false;
    d.count = int(std::to_chars(d.at, d.at + sizeof d.at, std::llabs(qint64(scaled))).ptr - d.at);
    d.exponent = d.count - 1 - 10;
    d.trim();
    return d.count <= 15;
}

// The shortest digits that read back as r.
Digits shortestDigits(double r)
{
    Digits d;
    char sci[40];
    const char *end = std::to_chars(sci, sci + sizeof sci, r, std::chars_format::scientific).ptr;
    const char *at = sci + (sci[0] == '-' ? 1 : 0);
    for (; at < end && *at != 'e' && d.count < int(sizeof d.at); ++at) {
        if (*at != '.')
            d.at[d.count++] = *at;
    }
    std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, d.exponent);
    d.trim();
    return d;
}

// Keeps the first fifteen digits, one more in the last of them when `up`, and drops trailing zeros.
void keepFifteen(Digits &d, bool up)
{
    if (d.count > 15) {
        d.count = 15;
        if (up) {
            int i = 14;
            for (; i >= 0 && d.at[i] == '9'; --i)
                d.at[i] = '0';
            if (i >= 0) {
                ++d.at[i];
            } else {
                d.at[0] = '1';
                ++d.exponent;
            }
        }
    }
    d.trim();
}

// Rounds shortest digits of more than fifteen to fifteen when that gives what rounding r itself
// gives. They lie within half a unit in r's last binary place of it, so the two round alike unless
// a point halfway between two numbers of fifteen digits lies that close to them; then false, and
// the digits are left as they were.
bool roundToFifteen(Digits &d, double r)
{
    const int beyond = (d.at[15] - '0') * 10 + (d.count > 16 ? d.at[16] - '0' : 0); // hundredths of the last digit kept
    const double size = std::fabs(r);
    const double halfUlp = (std::nextafter(size, std::numeric_limits<double>::infinity()) - size) / 2;
    const double unit = std::pow(10.0, d.exponent - 14); // of the fifteenth digit
    // A little more than the bound, for the rounding of unit.
    if (std::abs(beyond - 50) <= 101 * halfUlp / unit)
        return false;
    keepFifteen(d, beyond > 50);
    return true;
}

enum class Tie { Exact, None, Unknown };

// Whether r is exactly the number its sixteen shortest digits write, the last of them a 5: a tie
// at the fifteenth digit. Below 1e15 that number has k decimals, m / 10^k with m its digits as a
// whole number, and it is a double only when 5^k divides m; then it is (m / 5^k) / 2^k, which a
// double holds exactly. Unknown for numbers of more than 27 decimals, where 5^k overflows.
Tie tieAt(const Digits &d, double r)
{
    const int decimals = 15 - d.exponent;
    if (decimals < 1 || decimals > 27)
        return Tie::Unknown;
    qint64 whole = 0;
    for (int i = 0; i < d.count; ++i)
        whole = whole * 10 + (d.at[i] - '0');
    qint64 fives = 1;
    for (int i = 0; i < decimals; ++i)
        fives *= 5;
    if (whole % fives != 0)
        return Tie::None;
    return std::ldexp(double(whole / fives), -decimals) == std::fabs(r) ? Tie::Exact : Tie::None;
}

// The exact digits of a whole number r from 1e15 up to 2^127, rounded to fifteen as the exact
// conversion rounds them, a half away from zero; false for any other number. A sheet of large
// whole numbers (sums of counts, products) would otherwise take the exact conversion for every
// number of sixteen digits ending in 5.
bool wholeNumberDigits(double r, Digits &d)
{
#ifdef __SIZEOF_INT128__
    const double size = std::fabs(r);
    if (!(size >= 1e15 && size < 1.7e38) || size != std::trunc(size))
        return false;
    __extension__ using Wide = unsigned __int128; // exact for every whole double below 2^128
    const auto whole = static_cast<Wide>(size);
    constexpr quint64 kSplit = 10'000'000'000'000'000'000ULL; // 10^19
    const auto high = static_cast<quint64>(whole / kSplit);
    const auto low = static_cast<quint64>(whole % kSplit);
    char *out = d.at;
    if (high > 0) {
        out = std::to_chars(out, d.at + sizeof d.at, high).ptr;
        char lowDigits[20];
        const char *lowFrom = lowDigits;
        const char *lowEnd = std::to_chars(lowDigits, lowDigits + sizeof lowDigits, low).ptr;
        out = std::fill_n(out, 19 - (lowEnd - lowFrom), '0');
        out = std::copy(lowFrom, lowEnd, out);
    } else {
        out = std::to_chars(out, d.at + sizeof d.at, low).ptr;
    }
    d.count = int(out - d.at);
    d.exponent = d.count - 1;
    keepFifteen(d, d.count > 15 && d.at[15] >= '5');
    return true;
#else
    Q_UNUSED(r);
    Q_UNUSED(d);
    return false;
#endif
}
} // namespace

QString Formula::numberText(double x)
{
    if (std::isnan(x) || std::fabs(x) > std::numeric_limits<double>::max())
        return Error::num();
    // Beyond about 1e298 the scaled value overflows; such numbers have no fraction to round.
    const double scaled = std::round(x * 1e10);
    const double r = std::isfinite(scaled) ? scaled / 1e10 : x;
    if (r == std::trunc(r) && std::fabs(r) < 1e15) {
        // QString::number goes through the locale's machinery, several times the cost of this.
        char whole[24];
        const char *end = std::to_chars(whole, whole + sizeof whole, static_cast<qint64>(r)).ptr; // -0.0 is 0
        return QString::fromLatin1(whole, int(end - whole));
    }
    Digits digits;
    if (wholeNumberDigits(r, digits))
        return generalText(r < 0, digits.at, digits.count, digits.exponent);
    // Shortest exact digits of fifteen or fewer are what rounding to fifteen gives: r lies within
    // half a unit of their last binary place, far less than half a unit of a fifteenth digit, so
    // no tie can arise. Finding them costs a fraction of the rounded conversion.
    if (!wholeDigits(scaled, digits))
        digits = shortestDigits(r);
    if (digits.count <= 15 || roundToFifteen(digits, r))
        return generalText(r < 0, digits.at, digits.count, digits.exponent);
    // QString::number converts exactly with big numbers, which cost a sheet of fractions more than
    // its formulas; std::to_chars rounds alike except on an exact tie at the fifteenth digit,
    // which it rounds to even where QString::number rounds away from zero. A tie is a number of
    // exactly sixteen digits ending in 5, which are then its shortest ones; halving a sheet's
    // numbers makes such digits often, and most of them are not ties.
    if (digits.count == 16 && digits.at[15] == '5') {
        switch (tieAt(digits, r)) {
        case Tie::Exact:
            keepFifteen(digits, true);
            return generalText(r < 0, digits.at, digits.count, digits.exponent);
        case Tie::Unknown:
            return QString::number(r, 'g', 15);
        case Tie::None:
            break;
        }
    }
    char text[40];
    const std::to_chars_result shown = std::to_chars(text, text + sizeof text, r, std::chars_format::general, 15);
    return QString::fromLatin1(text, int(shown.ptr - text));
}

QString Formula::toStr(const Value &v)
{
    switch (v.kind) {
    case Value::Bool:
        return v.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Empty:
        return QString();
    case Value::Num:
        return numberText(v.num);
    default:
        return v.text;
    }
}

Formula::Value Formula::scalar(const Value &v)
{
    if (v.kind != Value::Range)
        return v;
    if (!v.range || v.range->isEmpty() || v.range->first().isEmpty())
        return Value::makeEmpty();
    return v.range->first().first();
}

double Formula::toSerial(const QDate &d)
{
    return static_cast<double>(serialEpoch().daysTo(d));
}

QDate Formula::fromSerial(double x)
{
    const double shifted = x + (std::signbit(x) ? -0.5 : 0.5);
    // A day number outside a 32-bit int has no date; an invalid one says so without failing.
    if (!(shifted > -2147483649.0 && shifted < 2147483648.0))
        return QDate();
    return serialEpoch().addDays(static_cast<qint32>(std::trunc(shifted)));
}
