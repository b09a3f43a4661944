// CSV reading as Import CSV does it; widget-free so the command-line tool shares it.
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
}
