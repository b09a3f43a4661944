// The dependency record. Both directions are kept so that replacing one formula's reads touches
// only the positions and columns it read before and reads now.
#include "dependencies.h"
#include "geometry.h"

#include <algorithm>

namespace {
constexpr int kCells = Geometry::kRows * Geometry::kColumns;
} // namespace

// positions is taken as a whole number of sheets. Dividing first gives the sheets, then their
// columns: with 50 rows and 26 columns, 2600 positions are 2 sheets and 52 column lists.
Dependencies::Dependencies(int positions)
    : readers(size_t(positions)), cellsRead(size_t(positions)),
      rangesByColumn(size_t(positions / kCells * Geometry::kColumns)), rangeColumns(size_t(positions))
{
}

// Undoes the old reads through the lists kept per reader, then records the new ones in both
// directions; an empty areas list leaves the position reading nothing.
void Dependencies::setReads(int at, const QList<Formula::Area> &areas)
{
    for (int read : cellsRead[at]) {
        std::vector<int> &list = readers[read];
        // The search succeeds because each entry in cellsRead has its partner in readers; erasing
        // at end() would be undefined.
        list.erase(std::find(list.begin(), list.end(), at));
    }
    for (int col : rangeColumns[at]) {
        std::vector<Rows> &list = rangesByColumn[col];
        list.erase(std::remove_if(list.begin(), list.end(), [at](const Rows &rows) { return rows.reader == at; }),
                   list.end());
    }
    std::vector<int> &cells = cellsRead[at];
    std::vector<int> &columns = rangeColumns[at];
    cells.clear();
    columns.clear();
    const int sheets = int(readers.size()) / kCells;
    for (const Formula::Area &area : areas) {
        if (area.sheet < 0 || area.sheet >= sheets)
            continue;
        const int base = area.sheet * kCells;
        // Clamping keeps the part of a range that lies on the sheet. An area wholly outside ends
        // up with its edges crossed, such as top 60 and bottom 49, and is dropped.
        const qint64 top = std::max<qint64>(area.top, 0);
        const qint64 bottom = std::min<qint64>(area.bottom, Geometry::kRows - 1);
        const qint64 left = std::max<qint64>(area.left, 0);
        const qint64 right = std::min<qint64>(area.right, Geometry::kColumns - 1);
        if (top > bottom || left > right)
            continue;
        // Tested after clamping, so a range cut down to one cell is also kept as a single cell.
        if (top == bottom && left == right) {
            cells.push_back(base + int(top * Geometry::kColumns + left));
            continue;
        }
        for (qint64 col = left; col <= right; ++col) {
            const int column = area.sheet * Geometry::kColumns + int(col);
            rangesByColumn[column].push_back({int(top), int(bottom), at});
            columns.push_back(column);
        }
    }
    // A cell named twice is read once, and must be a reader once, or removing it later would leave
    // a copy behind; a column is named once, since removing takes all of the formula's rows there.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (int read : cells)
        readers[read].push_back(at);
}

QList<int> Dependencies::reach(const QList<int> &from) const
{
    std::vector<char> seen(readers.size(), 0);
    std::vector<int> todo;
    const auto visit = [&](int at) {
        if (!seen[at]) {
            // Marked when queued rather than when handled, so formulas that read each other in a
            // circle cannot keep the loop going.
            seen[at] = 1;
            todo.push_back(at);
        }
    };
    for (int at : from)
        visit(at);
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        for (int reader : readers[at])
            visit(reader);
        const int local = at % kCells;
        const int row = local / Geometry::kColumns;
        // With 26 columns and 50 rows, position 1327 is local 27: row 1, column 1 of sheet 1,
        // which is column list 27.
        const int column = at / kCells * Geometry::kColumns + local % Geometry::kColumns;
        for (const Rows &rows : rangesByColumn[column]) {
            if (row >= rows.top && row <= rows.bottom)
                visit(rows.reader);
        }
    }
    // Scanning the marks gives ascending positions whatever order the stack was worked in.
    QList<int> reached;
    for (int at = 0; at < int(seen.size()); ++at) {
        if (seen[at])
            reached.append(at);
    }
    return reached;
}
