// Values and the conversions every stage uses to read them as numbers, texts, truth values,
// single cells and dates. None of them fails: what cannot be converted becomes 0, "" or false.
#include "formula/formula.h"

#include <QDate>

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

QString Formula::numberText(double x)
{
    if (std::isnan(x) || std::fabs(x) > std::numeric_limits<double>::max())
        return Error::num();
    // Beyond about 1e298 the scaled value overflows; such numbers have no fraction to round.
    const double scaled = std::round(x * 1e10);
    const double r = std::isfinite(scaled) ? scaled / 1e10 : x;
    if (r == std::trunc(r) && std::fabs(r) < 1e15)
        return QString::number(static_cast<qint64>(r)); // -0.0 becomes 0 here
    // QString::number converts exactly with big numbers, which cost a sheet of fractions more than
    // its formulas; std::to_chars rounds alike except on an exact tie at the fifteenth digit,
    // which it rounds to even where QString::number rounds away from zero. Seventeen digits
    // ending in "50" may be such a tie, and take the exact conversion.
    char digits[40];
    std::to_chars(digits, digits + sizeof digits, r, std::chars_format::scientific, 16);
    const char *mantissa = digits[0] == '-' ? digits + 1 : digits; // d.dddddddddddddddde...
    if (mantissa[16] == '5' && mantissa[17] == '0')
        return QString::number(r, 'g', 15);
    const std::to_chars_result shown = std::to_chars(digits, digits + sizeof digits, r, std::chars_format::general, 15);
    return QString::fromLatin1(digits, int(shown.ptr - digits));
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
