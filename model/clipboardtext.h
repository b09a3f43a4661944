// A rectangle of cell texts as plain clipboard text, the way spreadsheets exchange it: fields
// separated by tabs, one line per row, and a field holding a tab, a line break or a double quote
// put in double quotes with its quotes doubled.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ClipboardText {
// Every row, the last included, ends with a line feed, as other spreadsheets write it.
QString encode(const QList<QStringList> &rows);

// Reads CRLF, LF or CR line ends; a line break at the very end closes the last row rather than
// opening an empty one, and empty text gives no rows. A field is read as quoted only when its
// closing quote ends it: text copied from elsewhere, such as "so-called" words, keeps its quotes.
QList<QStringList> decode(const QString &text);
}
