// The value text of a cell as the sheet's tools read it: the raw text, or a formula's result.
// Number formats play no part, so a tool sees 0.5 where the grid may show 50%.
#pragma once

#include "cellkey.h"
#include "formula.h"

#include <QHash>
#include <QString>

inline QString cellValueText(Formula &engine, const QHash<QString, QString> &cells, int row, int col)
{
    const QString raw = cells.value(cellKey(row, col));
    return raw.startsWith(QLatin1Char('=')) ? engine.eval(raw) : raw;
}
