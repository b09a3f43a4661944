// A rectangle of cells on the system clipboard. As plain text it carries the shown texts, which
// read right in a text editor or another spreadsheet; alongside, in the program's own format, the
// cells as they are (raw texts with their formats and styles) and where they were copied from, so
// that a paste here shifts each formula as far as the cells moved, and a cut can be pasted as a
// move of those cells.
#pragma once

#include "model/rearrange.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace SheetClipboard {
// The program's own clipboard format: a JSON object of the block, where it came from and, for a
// cut, the mark of the cut it belongs to.
inline constexpr char kMimeType[] = "application/x-vadide-cells";

void put(const QList<QStringList> &shown, const Rearrange::Block &block, const QString &cut = QString());

struct Contents {
    std::optional<Rearrange::Block> block; // the program's own cells, when the clipboard holds them
    QString cut; // the mark of the cut they came from, empty for a copy
    QList<QStringList> texts; // otherwise: plain text read as tab-separated lines
    bool isEmpty() const { return !block && texts.isEmpty(); }
};
Contents read();
} // namespace SheetClipboard
