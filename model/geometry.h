// The sheet's size and how its positions are named: one column letter A to Z followed by the
// 1-based row number, A1 to Z50. Every other place that needs the size or a key asks here.
#pragma once

#include <QString>

namespace Geometry {
constexpr int kRows = 50;
constexpr int kColumns = 26;
// The longest raw text a cell takes (UTF-16 units), so that a full sheet stays within what the
// service accepts in one save.
constexpr int kMaxCellText = 8192;

inline QString columnLetter(int col)
{
    return QString(QChar(u'A' + col));
}
} // namespace Geometry

inline QString cellKey(int row, int col)
{
    return QChar(u'A' + col) + QString::number(row + 1);
}
