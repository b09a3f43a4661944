// A rectangle of cells on the system clipboard. As plain text it carries the shown texts, which
// read right in a text editor or another spreadsheet; alongside, in the program's own format, the
// raw texts, so that a paste here keeps formulas as they were written.
#pragma once

#include <QList>
#include <QStringList>

namespace SheetClipboard {
// The program's own clipboard format: the raw texts as tab-separated lines in UTF-8.
inline constexpr char kMimeType[] = "application/x-vadide-cells";

void put(const QList<QStringList> &shown, const QList<QStringList> &raw);
// The raw texts to paste: the program's own when the clipboard holds them, otherwise its plain
// text read as tab-separated lines; no rows when there is nothing to paste.
QList<QStringList> read();
}
