// Number formats: the words of the format map and how they rewrite a shown number.
#pragma once

#include <QString>

namespace NumberFormat {
// The words, each written once: the format map, the workbook and the file formats name them.
namespace Word {
inline const QString currency = QStringLiteral("currency");
inline const QString percent = QStringLiteral("percent");
inline const QString comma = QStringLiteral("comma");
// A date kept as its serial number (days since 1899-12-30, as other spreadsheets count them) and
// shown as year, month and day.
inline const QString date = QStringLiteral("date");
} // namespace Word

// Rewrites shown when word names a format and shown reads as a number; otherwise returns it as is.
QString apply(const QString &word, const QString &shown);
// Whether word names one of the formats.
bool isWord(const QString &word);
} // namespace NumberFormat
