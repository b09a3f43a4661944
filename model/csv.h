// CSV as Import CSV reads it and as Export CSV and the command-line tool write it; widget-free so
// that the window and the tool share one reader and one writer.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "geometry.h"

class QIODevice;

namespace Csv {
// One line's fields: quotes may open anywhere in a field, a doubled quote inside quotes is one
// quote, and a line ending in a comma has a last, empty field.
QStringList splitLine(const QString &line);

// The first maxRows non-empty lines of the device, split into fields (not yet trimmed or cut to
// the sheet's columns). Reading stops once they are found, so a file of any size costs only those lines.
QList<QStringList> readRows(QIODevice &device, int maxRows = Geometry::kRows);

// Import CSV's effect on a cell map: the rows from A1 down, fields trimmed and cut to the sheet's columns,
// an empty field removing its cell, everything outside the reached rows and columns left alone.
// Returns the number of rows read.
int importInto(QIODevice &device, QHash<QString, QString> &cells);

// Rows of fields as RFC 4180 CSV: a field holding the separator, a quote or a line break is quoted
// with its quotes doubled; every record, the last included, ends with a line feed. Spreadsheets
// put tab-separated text on the clipboard by the same rules.
QString write(const QList<QStringList> &rows, QChar separator = QLatin1Char(','));

// What a save of a CSV file came to: the number of records written, or why nothing was.
struct Saved {
    int rows = 0;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};
// Writes rows to path in UTF-8 through a temporary file renamed into place, so a failed write
// leaves whatever was there before and never half a file.
Saved save(const QString &path, const QList<QStringList> &rows);
}
