// How a sort orders rows, and which rows it takes, as common spreadsheets do: numbers by value
// before texts, texts without regard to case in the user's language, then truth values and
// errors; empty cells last whichever way the sort goes; rows that compare equal keep their order.
// The rows taken are the block of data around the current cell, bounded by empty rows and columns,
// and a first row of texts over numbers is a header that stays where it is.
#pragma once

#include "valuekind.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace Sorting {

struct Value {
    ValueKind kind = ValueKind::Text;
    QString text; // as the engine or the user wrote it; empty for an empty cell
};

// The positions of values in sorted order: entry i is the index of the value that goes i-th.
QList<int> order(const QList<Value> &values, Qt::SortOrder direction);

// The block of non-empty cells around (row, col): grown while a cell next to it, diagonals
// included, holds something. The cell alone when nothing is next to it.
QRect region(int row, int col, const std::function<bool(int row, int col)> &isEmpty);

// Whether the first row of area is a header: all its cells texts (some not empty) over a row
// with a number where the header row has a text.
bool hasHeader(const QRect &area, const std::function<Value(int row, int col)> &valueAt);

} // namespace Sorting
