// What a typed text stands for, as spreadsheets read what users type: "10%" is the number 0.1
// shown as a percentage, "1,234.50" is 1234.5 shown with grouping, "₹1,200" is 1200 shown as an
// amount, "2026-12-14" (or a date in the user's own short form) is that day's serial number shown
// as a date. The number is what is stored, so every client computes with it; the format is the
// cell's. A leading apostrophe keeps the text as typed; a formula and any other text are taken as
// they are.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace Input {

struct Entry {
    QString raw; // what the cell stores
    std::optional<QString> format; // the number format the typed text asks for, when it asks
};

Entry understood(const QString &typed, const QLocale &locale = QLocale());

} // namespace Input
