// Number formats: the words of the format map and how they rewrite a shown number.
#pragma once

#include <QString>

namespace NumberFormat {
// Rewrites shown when word names a format and shown reads as a number; otherwise returns it as is.
QString apply(const QString &word, const QString &shown);
// Whether word names one of the formats.
bool isWord(const QString &word);
}
