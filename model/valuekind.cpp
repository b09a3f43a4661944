#include "valuekind.h"

#include "formula/formula.h"

#include <cmath>

ValueKind kindOf(const QString &value)
{
    if (value.isEmpty())
        return ValueKind::Text;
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
