// Colour scale and match highlight on one column. Both read values from the model, never from
// the grid, and paint only item backgrounds: styles that are not part of the maps, the history
// or the saved document. Each returns the status message for what it did.
#pragma once

#include <QString>

class SheetGrid;
class SheetModel;

namespace ColumnStyles {
// Colours the column's numeric cells from red (lowest) over yellow to green (highest).
QString colorScale(SheetGrid &grid, SheetModel &model, int col);
// Marks the cells of the column whose value equals the value at (row, col), ignoring case.
QString highlight(SheetGrid &grid, SheetModel &model, int row, int col);
}
