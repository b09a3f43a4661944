// Colour scale and match highlight on one column. Both read values from the model, never from
// the view. The colour scale fills the cells in the model, as one step that undo takes back and
// that is saved; the highlight is a mark of the view only, which the next change of many cells
// takes away. Each returns the status message for what it did.
#pragma once

#include <QString>

class SheetItemModel;
class SheetModel;

namespace ColumnStyles {
// Fills the column's numeric cells from red (lowest) over yellow to green (highest).
QString colorScale(SheetModel &model, int col);
// Marks the cells of the column whose value equals the value at (row, col), ignoring case.
QString highlight(SheetItemModel &view, const SheetModel &model, int row, int col);
}
