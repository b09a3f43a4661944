// Lookup and reference: VLOOKUP, HLOOKUP, INDEX, MATCH, ROWS and COLUMNS. Exact matches compare
// display texts without regard to case, so the number 1 finds the text 1; a found cell is
// returned as it is, error cells included. No position outside a table is ever read.
#include "table.h"

namespace fn {
namespace {

// A table's cell by 0-based row and column; "#REF!" outside it.
Value cellAt(const Rows &rows, qint64 r, qint64 c)
{
    if (r < 0 || r >= rows.size() || c < 0 || c >= rows.at(r).size())
        return errV(Error::ref());
    return rows.at(r).at(c);
}

Value firstCell(const Rows &rows, qsizetype r)
{
    return rows.at(r).isEmpty() ? Value::makeEmpty() : rows.at(r).first();
}

// Approximate mode finds the last row, in a first column sorted ascending, whose key does not
// exceed the sought one: non-numeric first cells are skipped, while the next row's first cell
// is read as a number whatever it holds.
qsizetype approximateRow(const Rows &rows, double sought)
{
    for (qsizetype j = 0; j < rows.size(); ++j) {
        const Value f = firstCell(rows, j);
        if (!Formula::isNumV(f) || !(Formula::toNum(f) <= sought))
            continue;
        if (j + 1 == rows.size() || Formula::toNum(firstCell(rows, j + 1)) > sought)
            return j;
    }
    return -1;
}

// The first row whose first cell's folded text is the sought one; the table's cells keep their
// folded texts for the pass.
qsizetype exactRow(const Value &table, const QString &sought)
{
    const RangeCells cells(table);
    const Rows &rows = rowsOf(table);
    for (qsizetype j = 0; j < rows.size(); ++j) {
        const bool found = rows.at(j).isEmpty() ? sought.isEmpty() : cells.folded(cells.rowStart(j)) == sought;
        if (found)
            return j;
    }
    return -1;
}

} // namespace

// A column or row number below 1 gives "#REF!", as one beyond the table does.
Value vlookup(const Args &a)
{
    if (!a.isRangeAt(1))
        return errV(Error::na());
    const Rows &rows = rowsOf(a.at(1));
    const Value sought = a.argAt(0);
    const int c = wrapAdd(a.wholeAt(2), -1);
    const bool approximate = a.count() > 3 ? Formula::toBool(a.argAt(3)) : true;
    const qsizetype j = approximate ? approximateRow(rows, Formula::toNum(sought))
                                    : exactRow(a.at(1), foldedText(sought));
    if (j < 0)
        return errV(Error::na());
    return cellAt(rows, j, c);
}

Value hlookup(const Args &a)
{
    if (!a.isRangeAt(1))
        return errV(Error::na());
    const Rows &rows = rowsOf(a.at(1));
    if (rows.isEmpty())
        return errV(Error::na());
    const QString sought = foldedText(a.argAt(0));
    const int r = wrapAdd(a.wholeAt(2), -1);
    const RangeCells cells(a.at(1)); // the first row's cells come first
    for (qsizetype k = 0; k < rows.first().size(); ++k)
        if (cells.folded(k) == sought)
            return cellAt(rows, r, k);
    return errV(Error::na());
}

// In a one-row table the second argument, when not 0, counts along the row; in a one-column
// table the column argument is ignored.
Value index(const Args &a)
{
    if (!a.isRangeAt(0))
        return errV(Error::ref());
    const Rows &rows = rowsOf(a.at(0));
    const int row = a.wholeAt(1);
    const int column = a.count() > 2 ? a.wholeAt(2) : 1;
    if (rows.size() == 1)
        return cellAt(rows, 0, wrapAdd(row != 0 ? row : column, -1));
    if (!rows.isEmpty() && rows.first().size() == 1)
        return cellAt(rows, wrapAdd(row, -1), 0);
    return cellAt(rows, wrapAdd(row, -1), wrapAdd(column, -1));
}

// Types 1 and -1 visit every position, sorted or not, and keep the last that qualifies.
Value match(const Args &a)
{
    const RangeCells list = a.cellsAt(1);
    const int type = a.count() > 2 ? a.wholeAt(2) : 1;
    const Value sought = a.argAt(0);
    qsizetype found = -1;
    if (type == 0) {
        const QString k = foldedText(sought);
        for (qsizetype p = 0; p < list.size() && found < 0; ++p)
            if (list.folded(p) == k)
                found = p;
    } else if (type == 1 || type == -1) {
        const double x = Formula::toNum(sought);
        for (qsizetype p = 0; p < list.size(); ++p) {
            const double y = Formula::toNum(list.at(p));
            if (type == 1 ? y <= x : y >= x)
                found = p;
        }
    }
    if (found < 0)
        return errV(Error::na());
    return numV(double(found + 1));
}

Value rows(const Args &a)
{
    return numV(a.isRangeAt(0) ? double(rowsOf(a.at(0)).size()) : 1);
}

Value columns(const Args &a)
{
    const Rows &table = rowsOf(a.at(0));
    return numV(table.isEmpty() ? 1 : double(table.first().size()));
}

} // namespace fn
