// Which positions of the workbook read which, as the recompute pass last saw the formulas: for
// every position, the formula positions that read it directly through a reference or a range, on
// its sheet or another. Cells beyond a sheet are always empty, so reads beyond it are dropped, as
// are reads of a sheet the workbook does not have. Positions are sheet by sheet, each row-major:
// sheet * kRows * kColumns + row * kColumns + column.
#pragma once

#include "formula/formula.h"

#include <QList>

#include <vector>

class Dependencies {
public:
    explicit Dependencies(int positions = 0);

    // Replaces what the position `at` reads.
    void setReads(int at, const QList<Formula::Area> &areas);
    // The given positions and every position that reads one of them, directly or through others,
    // each once, in row-major order.
    QList<int> reach(const QList<int> &from) const;

private:
    // A range is kept as the rows it covers in each of its columns, so recording one costs its
    // width rather than its cells, and the ranges holding a cell are found among its column's.
    struct Rows {
        int top = 0;
        int bottom = 0;
        int reader = 0;
    };
    std::vector<std::vector<int>> readers; // position -> formula positions reading it as one cell
    std::vector<std::vector<int>> cellsRead; // position -> single cells it reads
    std::vector<std::vector<Rows>> rangesByColumn; // column of a sheet -> the rows ranges read there
    std::vector<std::vector<int>> rangeColumns; // position -> the columns its ranges cover
};
