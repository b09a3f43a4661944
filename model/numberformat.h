// Number formats: the words of the format map and how they rewrite a shown number.
#pragma once

#include <QString>

namespace NumberFormat {
// The words, as the workbook stores them.
inline const QString kCurrency = QStringLiteral("currency");
inline const QString kPercent = QStringLiteral("percent");
inline const QString kComma = QStringLiteral("comma");
inline const QString kDate = QStringLiteral("date");

// Rewrites shown when word names a format and shown reads as a number; otherwise returns it as is.
QString apply(const QString &word, const QString &shown);
// Whether word names one of the formats.
bool isWord(const QString &word);
} // namespace NumberFormat
