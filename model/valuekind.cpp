#include "valuekind.h"

#include "formula/formula.h"

#include <cmath>

namespace {
// A number as the engine writes it: an optional minus, digits, a dot with more digits, and an
// exponent after a mantissa of one to three digits before its dot (1.07e+20). QString::toDouble
// reads every such text as a finite, normal number, and its exact conversion of 15-digit fractions
// costs a recompute of a sheet of them more than evaluating its formulas.
bool isPlainNumber(const QString &value)
{
    const qsizetype n = value.size();
    // Hundreds of digits could overflow to infinity; such texts take the full reading.
    if (n > 200)
        return false;
    qsizetype i = value.front() == QLatin1Char('-') ? 1 : 0;
    const auto digits = [&]() {
        const qsizetype from = i;
        while (i < n && value.at(i).unicode() >= u'0' && value.at(i).unicode() <= u'9')
            ++i;
        return i - from;
    };
    const qsizetype whole = digits();
    if (whole == 0)
        return false;
    const qsizetype wholeEnd = i;
    if (i < n && value.at(i) == QLatin1Char('.')) {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i == n)
        return true;
    const QChar e = value.at(i);
    if ((e != QLatin1Char('e') && e != QLatin1Char('E')) || whole > 3 || value.at(wholeEnd - whole) == QLatin1Char('0'))
        return false;
    ++i;
    if (i < n && (value.at(i) == QLatin1Char('+') || value.at(i) == QLatin1Char('-')))
        ++i;
    const qsizetype from = i;
    if (digits() == 0 || i != n || i - from > 3)
        return false;
    return QStringView(value).mid(from).toInt() <= 300;
}
} // namespace

ValueKind kindOf(const QString &value)
{
    if (value.isEmpty())
        return ValueKind::Text;
    if (isPlainNumber(value))
        return ValueKind::Number;
    bool ok = false;
    // "inf" and "nan" read as numbers, yet the engine never shows one: they are words a user typed.
    if (std::isfinite(value.toDouble(&ok)) && ok)
        return ValueKind::Number;
    // The engine reads a literal TRUE or FALSE in any case as a truth value.
    if (value.size() <= 5) {
        const QString upper = value.toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE"))
            return ValueKind::Truth;
    }
    using Error = Formula::Error;
    for (const QString &code :
         {Error::divZero(), Error::na(), Error::ref(), Error::value(), Error::name(), Error::num(), Error::err()}) {
        if (value == code)
            return ValueKind::Error;
    }
    return ValueKind::Text;
}
