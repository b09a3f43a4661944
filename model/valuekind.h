// What kind of value a shown text is, which decides where it sits in its cell: numbers to the
// right so that a column of figures lines up by its digits, text to the left, truth values and
// errors in the middle.
#pragma once

#include <QString>

enum class ValueKind { Text, Number, Truth, Error };

// Reads a value before its number format rewrites it. A number is what number formats rewrite (a
// text QString::toDouble reads, white space around it allowed), so a formatted number stays one.
ValueKind kindOf(const QString &value);
