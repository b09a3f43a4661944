// Shared by the fuzz targets that compare two computations of one input.
#pragma once

#include <QString>

// Whether a text calls a function whose result differs between two computations for reasons of
// its own (random numbers, the clock).
inline bool isVolatile(const QString &text)
{
    const QString upper = text.toUpper();
    return upper.contains(QLatin1String("RAND")) || upper.contains(QLatin1String("NOW"))
        || upper.contains(QLatin1String("TODAY"));
}
