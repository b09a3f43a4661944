/*
 * Sorts values and works out which rows of a sheet a sort takes. The sorting function moves
 * nothing: it returns indices into the list it was given. The other two functions read cells
 * through the caller's callbacks; one grows a rectangle around a cell, and the other judges
 * whether the top row of such a rectangle is a header. In these rectangles x is the column and y
 * the row, both counted from zero. No state is kept between calls.
 */
#include "sorting.h"

#include "geometry.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace Sorting {

namespace {

// Rank of a kind among the others in an ascending sort.
int rankOf(const Value &value)
{
    switch (value.kind) {
    case ValueKind::Number:
        return 0;
    case ValueKind::Text:
        return 1;
    case ValueKind::Truth:
        return 2;
    case ValueKind::Error:
        return 3;
    }
    return 1;
}

} // namespace

QList<int> order(const QList<Value> &values, Qt::SortOrder direction)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits inside texts compare character by character, so "a10" comes before "a2".
    collator.setNumericMode(false);
    // Numbers are read once, not on every comparison.
    QList<double> numbers(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        numbers[i] = values[i].kind == ValueKind::Number ? values[i].text.toDouble() : 0;
    const auto less = [&](int a, int b) {
        const Value &x = values[a];
        const Value &y = values[b];
        const int rx = rankOf(x);
        const int ry = rankOf(y);
        if (rx != ry)
            return rx < ry;
        if (x.kind == ValueKind::Number)
            return numbers[a] < numbers[b];
        if (x.kind == ValueKind::Truth)
            return x.text.compare(y.text, Qt::CaseInsensitive) < 0; // FALSE before TRUE
        return collator.compare(x.text, y.text) < 0;
    };
    // Empty cells are of kind Text, so they are set aside here; in the comparison they would sort
    // among the texts and move to the front when descending.
    QList<int> filled;
    QList<int> empty;
    for (int i = 0; i < int(values.size()); ++i)
        (values[i].text.isEmpty() ? empty : filled).append(i);
    // Descending swaps the arguments instead of reversing the result, which keeps ties in their
    // order: numbers 2, 2, 3 give indices 2, 0, 1, not 2, 1, 0.
    if (direction == Qt::AscendingOrder)
        std::stable_sort(filled.begin(), filled.end(), less);
    else
        std::stable_sort(filled.begin(), filled.end(), [&less](int a, int b) { return less(b, a); });
    return filled + empty;
}

QRect region(int row, int col, const std::function<bool(int row, int col)> &isEmpty)
{
    const QRect sheet(0, 0, Geometry::kColumns, Geometry::kRows);
    QRect area(col, row, 1, 1);
    // Whether any cell of a line beside the area, corners included, holds something.
    const auto anyIn = [&](const QRect &line) {
        // A line reaches one cell past the area at both ends, so at the sheet's edge it is clipped
        // before isEmpty is asked.
        const QRect inside = line & sheet;
        for (int r = inside.top(); r <= inside.bottom(); ++r)
            for (int c = inside.left(); c <= inside.right(); ++c)
                if (!isEmpty(r, c))
                    return true;
        return false;
    };
    // One pass can expose new neighbours, so passes repeat until none of the four sides moves.
    // From (1, 1) with (0, 0) also filled, the line above includes that corner and moves the top
    // to 0, then the left line moves the left to 0.
    for (bool grown = true; grown;) {
        grown = false;
        const QRect wider = area.adjusted(-1, -1, 1, 1);
        if (area.top() > 0 && anyIn(QRect(wider.left(), area.top() - 1, wider.width(), 1))) {
            area.setTop(area.top() - 1);
            grown = true;
        }
        if (area.bottom() < sheet.bottom() && anyIn(QRect(wider.left(), area.bottom() + 1, wider.width(), 1))) {
            area.setBottom(area.bottom() + 1);
            grown = true;
        }
        if (area.left() > 0 && anyIn(QRect(area.left() - 1, wider.top(), 1, wider.height()))) {
            area.setLeft(area.left() - 1);
            grown = true;
        }
        if (area.right() < sheet.right() && anyIn(QRect(area.right() + 1, wider.top(), 1, wider.height()))) {
            area.setRight(area.right() + 1);
            grown = true;
        }
    }
    return area;
}

bool hasHeader(const QRect &area, const std::function<Value(int row, int col)> &valueAt)
{
    // The check below reads the row under the first, which must lie inside the area.
    if (area.height() < 2)
        return false;
    bool anyText = false;
    bool overNumber = false;
    for (int col = area.left(); col <= area.right(); ++col) {
        const Value top = valueAt(area.top(), col);
        if (top.text.isEmpty())
            continue;
        if (top.kind != ValueKind::Text)
            return false;
        anyText = true;
        // One number under a text is enough: "Name", "Age" over "Ann", 30 is a header, over "Ann",
        // "Bob" it is not.
        overNumber = overNumber || valueAt(area.top() + 1, col).kind == ValueKind::Number;
    }
    return anyText && overNumber;
}

} // namespace Sorting
