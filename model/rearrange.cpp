/*
 * Works out what a sheet becomes when cells are pasted, moved, reordered or filled, and when rows
 * or columns are inserted or removed. Each of these takes the data as const and returns a changed
 * copy, so the caller's data stays as it was. Moving, reordering, inserting and removing go
 * through one relocation step that sends filled positions to new places, while pasting and filling
 * write cell by cell. Pasted, filled and reordered formulas have their own references shifted; a
 * move, insertion or removal instead rewrites all formulas of the sheet once the cells are in
 * place.
 */
#include "rearrange.h"

#include "formula/formula.h"
#include "formula/refmoves.h"
#include "geometry.h"
#include "valuekind.h"

#include <QSet>

#include <cmath>
#include <functional>
#include <optional>

namespace Rearrange {

namespace {

bool isFormula(const QString &text)
{
    return text.startsWith(QLatin1Char('='));
}

// Points hold the column in x and the row in y, both from 0: with 26 columns, position 28 is (2,
// 1), the cell C2.
QPoint placeOf(int position)
{
    return {position % Geometry::kColumns, position / Geometry::kColumns};
}

QString keyOf(const QPoint &place)
{
    return cellKey(place.y(), place.x());
}

const QRect kSheet(0, 0, Geometry::kColumns, Geometry::kRows);

// Every position that holds something: a text, a format, a style or another client's keys.
QList<int> filledPositions(const Data &data)
{
    // A set, because one cell may appear in several of the maps. Keys that name no position are
    // left out, so relocating never touches them.
    QSet<int> found;
    const auto add = [&found](const auto &map) {
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (const int at = positionOfKey(it.key()); at >= 0)
                found.insert(at);
    };
    add(data.cells);
    add(data.formats);
    add(data.styles);
    add(data.extras);
    return QList<int>(found.cbegin(), found.cend());
}

// Clears all four maps, extras included, unlike putCell(), which leaves the extras.
void takeOut(Data &data, const QString &key)
{
    data.cells.remove(key);
    data.formats.remove(key);
    data.styles.remove(key);
    data.extras.remove(key);
}

// Moves every filled cell to where place() sends it (nowhere: it goes), its text rewritten by
// text(); a cell no place sends anything to is left as it is.
Data relocated(const Data &data, const std::function<std::optional<QPoint>(const QPoint &)> &place,
               const std::function<QString(const QString &text, const QPoint &from, const QPoint &to)> &text)
{
    // All filled places are emptied before any is written, and the contents are read from the
    // untouched data. So the cells may be handled in any order and may land on each other's old
    // places: A1 can go to A2 while A2 goes to A3. place() must not send two cells to one target,
    // or the one handled last would win.
    Data result = data;
    const QList<int> filled = filledPositions(data);
    for (int at : filled)
        takeOut(result, keyOf(placeOf(at)));
    for (int at : filled) {
        const QPoint from = placeOf(at);
        const std::optional<QPoint> to = place(from);
        if (!to || !kSheet.contains(*to))
            continue;
        const QString key = keyOf(from);
        const QString target = keyOf(*to);
        // Each map is copied only where it has an entry, so a cell with just a format does not
        // gain an empty text on the way.
        if (const auto it = data.cells.constFind(key); it != data.cells.cend())
            result.cells.insert(target, text(*it, from, *to));
        if (const auto it = data.formats.constFind(key); it != data.formats.cend())
            result.formats.insert(target, *it);
        if (const auto it = data.styles.constFind(key); it != data.styles.cend())
            result.styles.insert(target, *it);
        if (const auto it = data.extras.constFind(key); it != data.extras.cend())
            result.extras.insert(target, *it);
    }
    return result;
}

// Every formula's text rewritten.
void rewriteFormulas(Data &data, const std::function<QString(const QString &)> &rewrite)
{
    for (auto it = data.cells.begin(); it != data.cells.end(); ++it)
        if (isFormula(*it))
            *it = rewrite(*it);
}

// The old entries go first, so an empty text, an empty format or a plain style ends as no entry at
// all. A Cell carries no extras, and those at the place stay.
void putCell(Data &data, const QPoint &place, const Cell &cell)
{
    const QString key = keyOf(place);
    data.cells.remove(key);
    data.formats.remove(key);
    data.styles.remove(key);
    if (!cell.text.isEmpty())
        data.cells.insert(key, cell.text);
    if (!cell.format.isEmpty())
        data.formats.insert(key, cell.format);
    if (!cell.style.isPlain())
        data.styles.insert(key, cell.style);
}

// A missing entry reads as a default value, which putCell() turns back into no entry.
Cell cellOf(const Data &data, const QPoint &place)
{
    const QString key = keyOf(place);
    return {data.cells.value(key), data.formats.value(key), data.styles.value(key)};
}

// The numbers of a series: every cell a literal number, two or more, one step apart.
std::optional<std::pair<double, double>> seriesOf(const QList<Cell> &cells)
{
    if (cells.size() < 2)
        return std::nullopt;
    QList<double> numbers;
    for (const Cell &cell : cells) {
        if (isFormula(cell.text) || kindOf(cell.text) != ValueKind::Number)
            return std::nullopt;
        numbers << cell.text.toDouble();
    }
    const double step = numbers[1] - numbers[0];
    // The steps are compared with a tolerance, since 0.3 - 0.2 and 0.2 - 0.1 differ in their last
    // bits as doubles. It grows with the step but never falls below 1e-9.
    for (qsizetype i = 2; i < numbers.size(); ++i)
        if (std::fabs(numbers[i] - numbers[i - 1] - step) > 1e-9 * std::max(1.0, std::fabs(step)))
            return std::nullopt;
    // The last number and the step are all a continuation needs: 2, 4, 6 gives 6 and 2.
    return std::pair{numbers.last(), step};
}

// Widths whose column is removed or ends up off the sheet are dropped.
QHash<int, int> shiftedWidths(const QHash<int, int> &widths, const std::function<std::optional<int>(int)> &column)
{
    QHash<int, int> result;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        if (const std::optional<int> to = column(it.key()); to && *to >= 0 && *to < Geometry::kColumns)
            result.insert(*to, it.value());
    return result;
}

} // namespace

// Rows may differ in length, so the widest one counts; no rows give 0.
int Block::width() const
{
    qsizetype widest = 0;
    for (const QList<Cell> &row : rows)
        widest = std::max(widest, row.size());
    return int(widest);
}

// Formulas are copied as written. The origin is kept so that pasted() can tell how far they have
// travelled.
Block copied(const Data &data, const QRect &area)
{
    Block block{area.topLeft(), {}};
    for (int row = area.top(); row <= area.bottom(); ++row) {
        QList<Cell> line;
        for (int col = area.left(); col <= area.right(); ++col)
            line << cellOf(data, QPoint(col, row));
        block.rows << line;
    }
    return block;
}

Data pasted(const Data &data, const QPoint &at, const Block &block)
{
    Data result = data;
    // A block copied from B2 and pasted at D5 has a shift of 2 columns and 3 rows, which its
    // formulas are given below.
    const QPoint shift = at - block.origin;
    for (int r = 0; r < block.height(); ++r) {
        for (int c = 0; c < block.width(); ++c) {
            const QPoint place = at + QPoint(c, r);
            if (!kSheet.contains(place))
                continue;
            // A row shorter than the block gives an empty cell here, and an empty cell clears the
            // place it is pasted on.
            Cell cell = block.rows[r].value(c);
            if (isFormula(cell.text))
                cell.text = RefMoves::shifted(cell.text, shift.y(), shift.x());
            putCell(result, place, cell);
        }
    }
    return result;
}

Rewrite movedRefs(const QRect &from, const QPoint &to)
{
    const QPoint shift = to - from.topLeft();
    // Captured by value, because the returned function may be called after the arguments are gone.
    return [from, shift](const QString &text, const RefMoves::SheetScope &scope) {
        return RefMoves::areaMoved(text, from, shift.y(), shift.x(), scope);
    };
}

Rewrite insertedRefs(Axis axis, int at, int count)
{
    return [axis, at, count](const QString &text, const RefMoves::SheetScope &scope) {
        return axis == Axis::Rows ? RefMoves::rowsInserted(text, at, count, scope)
                                  : RefMoves::columnsInserted(text, at, count, scope);
    };
}

Rewrite removedRefs(Axis axis, int at, int count)
{
    return [axis, at, count](const QString &text, const RefMoves::SheetScope &scope) {
        return axis == Axis::Rows ? RefMoves::rowsDeleted(text, at, count, scope)
                                  : RefMoves::columnsDeleted(text, at, count, scope);
    };
}

Data moved(const Data &data, const QRect &from, const QPoint &to)
{
    const QPoint shift = to - from.topLeft();
    const QRect landing = from.translated(shift);
    Data result = relocated(
        data,
        [&](const QPoint &place) -> std::optional<QPoint> {
            // This test must come before the one for the landing area, as the two may overlap.
            // Moving A1:A3 to A2, the cell A2 lies in both and has to go to A3; only A4 is
            // replaced.
            if (from.contains(place))
                return place + shift;
            if (landing.contains(place))
                return std::nullopt; // replaced by what lands there
            return place;
        },
        [](const QString &text, const QPoint &, const QPoint &) { return text; });
    // Texts were relocated unchanged, so this one pass covers the formulas that moved as well as
    // those that stayed and refer to the moved area.
    rewriteFormulas(result, [&](const QString &text) { return movedRefs(from, to)(text, {data.name, true}); });
    return result;
}

Data reordered(const Data &data, const QRect &area, const QList<int> &order)
{
    // Where each row of the area goes.
    QHash<int, int> target;
    // order lists, for each new row, the old row it takes, counted from the top of the area; the
    // map holds the reverse. With the top at 4 and order 2, 0, 1, row 6 goes to 4, row 4 to 5 and
    // row 5 to 6. The order should name each row once, since a row it omits stays put and may meet
    // another there.
    for (int to = 0; to < order.size(); ++to)
        target.insert(area.top() + order[to], area.top() + to);
    return relocated(
        data,
        [&](const QPoint &place) -> std::optional<QPoint> {
            if (!area.contains(place))
                return place;
            return QPoint(place.x(), target.value(place.y(), place.y()));
        },
        [](const QString &text, const QPoint &from, const QPoint &to) {
            // A formula that changes rows is shifted as a copy would be. Formulas elsewhere that
            // refer to the reordered rows keep their text.
            return to.y() == from.y() || !isFormula(text) ? text : RefMoves::shifted(text, to.y() - from.y(), 0);
        });
}

Data extended(const Data &data, const QRect &source, const QRect &target)
{
    Data result = data;
    // A taller target means filling down, and any extra width is then ignored. The target is taken
    // to start where the source does, as places are counted from the source's corner.
    const bool down = target.height() > source.height();
    // Lines are columns when filling down, rows when filling right.
    const int lines = down ? source.width() : source.height();
    const int length = down ? source.height() : source.width();
    const int reach = down ? target.height() : target.width();
    for (int line = 0; line < lines; ++line) {
        const auto place = [&](int k) {
            return down ? QPoint(source.left() + line, source.top() + k)
                        : QPoint(source.left() + k, source.top() + line);
        };
        QList<Cell> cells;
        for (int k = 0; k < length; ++k)
            cells << cellOf(data, place(k));
        // Decided line by line, so one column can continue a series while the next repeats its
        // cells.
        const std::optional<std::pair<double, double>> series = seriesOf(cells);
        for (int k = length; k < reach; ++k) {
            const QPoint to = place(k);
            if (!kSheet.contains(to))
                continue;
            // The source cells repeat in turn, and their format and style carry over even when a
            // series replaces the text.
            Cell cell = cells[k % length];
            if (series) {
                // Counted from the last source number rather than from the previous result, so
                // rounding does not build up: after 2, 4, the cell at k = 3 gets 4 + 2 * 2 = 8.
                cell.text = Formula::numberText(series->first + series->second * (k - length + 1));
            } else if (isFormula(cell.text)) {
                // The distance back to the source cell that is repeated, always whole source
                // lengths: with length 3, k = 7 repeats cell 1 from 6 away.
                const int distance = k - k % length;
                cell.text = down ? RefMoves::shifted(cell.text, distance, 0)
                                 : RefMoves::shifted(cell.text, 0, distance);
            }
            putCell(result, to, cell);
        }
    }
    return result;
}

// Tells whether an insertion of count lines would push text over the edge, which inserted() drops
// without a word. With 50 rows and a count of 2, text in row 49 or 50 gives true. Formats and
// styles alone do not count.
bool pushedOff(const Data &data, Axis axis, int count)
{
    const int limit = axis == Axis::Rows ? Geometry::kRows : Geometry::kColumns;
    for (auto it = data.cells.cbegin(); it != data.cells.cend(); ++it) {
        const int at = positionOfKey(it.key());
        if (at < 0 || it->isEmpty())
            continue;
        const QPoint place = placeOf(at);
        if ((axis == Axis::Rows ? place.y() : place.x()) >= limit - count)
            return true;
    }
    return false;
}

Data inserted(const Data &data, Axis axis, int at, int count)
{
    const bool rows = axis == Axis::Rows;
    Data result = relocated(
        data,
        [&](const QPoint &place) -> std::optional<QPoint> {
            const int line = rows ? place.y() : place.x();
            // The line at the insertion point itself moves, so the new empty lines come before it.
            if (line < at)
                return place;
            return rows ? place + QPoint(0, count) : place + QPoint(count, 0);
        },
        [](const QString &text, const QPoint &, const QPoint &) { return text; });
    const Rewrite rewrite = insertedRefs(axis, at, count);
    rewriteFormulas(result, [&](const QString &text) { return rewrite(text, {data.name, true}); });
    // Widths belong to columns, so inserting rows leaves them as copied.
    if (!rows)
        result.widths = shiftedWidths(data.widths, [&](int col) { return col < at ? col : col + count; });
    return result;
}

Data removed(const Data &data, Axis axis, int at, int count)
{
    const bool rows = axis == Axis::Rows;
    const auto lineTo = [&](int line) -> std::optional<int> {
        if (line < at)
            return line;
        if (line < at + count)
            return std::nullopt;
        return line - count;
    };
    Data result = relocated(
        data,
        [&](const QPoint &place) -> std::optional<QPoint> {
            const std::optional<int> line = lineTo(rows ? place.y() : place.x());
            if (!line)
                return std::nullopt;
            return rows ? QPoint(place.x(), *line) : QPoint(*line, place.y());
        },
        [](const QString &text, const QPoint &, const QPoint &) { return text; });
    const Rewrite rewrite = removedRefs(axis, at, count);
    // Runs after relocation, when formulas in the removed lines are already gone and only the
    // remaining ones need rewriting.
    rewriteFormulas(result, [&](const QString &text) { return rewrite(text, {data.name, true}); });
    if (!rows)
        result.widths = shiftedWidths(data.widths, lineTo);
    return result;
}

} // namespace Rearrange
