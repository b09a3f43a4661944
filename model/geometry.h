// The sheet's size and how its positions are named: one column letter A to Z followed by the
// 1-based row number, A1 to Z50. Every other place that needs the size or a key asks here.
#pragma once

#include "formula/refmoves.h"

#include <QString>
#include <QStringList>

namespace Geometry {
constexpr int kRows = RefMoves::kRows;
constexpr int kColumns = RefMoves::kColumns;
// The longest raw text a cell takes (UTF-16 units), so that a full sheet stays within what the
// service accepts in one save.
constexpr int kMaxCellText = 8192;

inline QString columnLetter(int col)
{
    return QString(QChar(u'A' + col));
}
} // namespace Geometry

// The keys of the sheet's positions are made once and shared: a model names every position, and
// opening a workbook names every cell it reads.
inline QString cellKey(int row, int col)
{
    static const QStringList keys = [] {
        QStringList made;
        made.reserve(Geometry::kRows * Geometry::kColumns);
        for (int r = 0; r < Geometry::kRows; ++r)
            for (int c = 0; c < Geometry::kColumns; ++c)
                made.append(QChar(u'A' + c) + QString::number(r + 1));
        return made;
    }();
    if (row >= 0 && row < Geometry::kRows && col >= 0 && col < Geometry::kColumns)
        return keys.at(row * Geometry::kColumns + col);
    return QChar(u'A' + col) + QString::number(row + 1);
}

// The row-major position a key names (the inverse of cellKey), or -1 for a name of no position.
inline int positionOfKey(const QString &key)
{
    if (key.size() < 2)
        return -1;
    const int col = key.front().unicode() - u'A';
    bool ok = false;
    const int row = QStringView(key).mid(1).toInt(&ok) - 1;
    if (!ok || col < 0 || col >= Geometry::kColumns || row < 0 || row >= Geometry::kRows)
        return -1;
    return row * Geometry::kColumns + col;
}
