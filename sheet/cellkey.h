// The cell key: one column letter A to Z followed by the 1-based row number (A1 to Z50).
#pragma once

#include <QString>

inline QString cellKey(int row, int col)
{
    return QChar(u'A' + col) + QString::number(row + 1);
}
