// Which positions of the sheet read which, as the recompute pass last saw the formulas: for every
// position, the formula positions that read it directly through a reference or a range. Cells
// beyond the sheet are always empty, so reads beyond it are dropped. Positions are row-major,
// row * Geometry::kColumns + column.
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
    std::vector<std::vector<int>> readers; // position -> formula positions reading it
    std::vector<std::vector<int>> reads; // position -> positions it reads
};
