// The value text of a cell as the sheet's tools read it: the raw text, or a formula's result.
// Number formats play no part, so a tool sees 0.5 where the grid may show 50%.
#pragma once

#include "cellkey.h"
#include "formula.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

inline QString cellValueText(Formula &engine, const QHash<QString, QString> &cells, int row, int col)
{
    const QString raw = cells.value(cellKey(row, col));
    return raw.startsWith(QLatin1Char('=')) ? engine.eval(raw) : raw;
}

// The rows of column col, from the top down to rows, whose value text reads as a number, with
// that number; all read in one pass of the engine.
inline QList<std::pair<int, double>> columnNumbers(Formula &engine, const QHash<QString, QString> &cells,
                                                   int rows, int col)
{
    QList<std::pair<int, double>> numbers;
    Formula::Pass pass(engine);
    for (int row = 0; row < rows; ++row) {
        bool ok = false;
        const double number = cellValueText(engine, cells, row, col).toDouble(&ok);
        if (ok)
            numbers.append({row, number});
    }
    return numbers;
}
