#include "valuekind.h"

#include "formula/formula.h"

#include <cmath>

namespace {
// A plain decimal as the engine writes most numbers: an optional minus, digits, and a dot with
// more digits. QString::toDouble reads every such text as a finite number, and parsing it costs a
// recompute of a sheet of fractions more than evaluating its formulas.
bool isPlainDecimal(const QString &value)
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
        return i > from;
    };
    if (!digits())
        return false;
    if (i < n && value.at(i) == QLatin1Char('.')) {
        ++i;
        if (!digits())
            return false;
    }
    return i == n;
}
} // namespace

ValueKind kindOf(const QString &value)
{
    if (value.isEmpty())
        return ValueKind::Text;
    if (isPlainDecimal(value))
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
