// CSV reading as Import CSV does it; widget-free so the command-line tool shares it.
#pragma once

#include <QList>
#include <QStringList>

class QIODevice;

namespace Csv {
// One line's fields: quotes may open anywhere in a field, a doubled quote inside quotes is one
// quote, and a line ending in a comma has a last, empty field.
QStringList splitLine(const QString &line);

// The first maxRows non-empty lines of the device, split into fields (not yet trimmed or cut to
// 26 columns). Reading stops once they are found, so a file of any size costs only those lines.
QList<QStringList> readRows(QIODevice &device, int maxRows = 50);
}
