// Cells moved about as a whole: a copied block pasted, a cut block moved, rows reordered by a sort,
// a row or column filled (or a series continued), rows and columns inserted and deleted. Each is a
// function from the shown sheet as it is to the sheet as it becomes, so that the model applies it
// as one step. Texts, number formats, styles and other clients' keys travel with their cell, and
// every formula the change reaches is rewritten (RefMoves) so that it reads what it read before
// or, where the cells it read moved, reads them where they went.
#pragma once

#include "formula/refmoves.h"
#include "workbook.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

namespace Rearrange {

using Data = Workbook::Data;

// What a cell holds, as it is copied and pasted.
struct Cell {
    QString text;
    QString format;
    CellStyle style;
};

// A rectangle of cells as copied, with where its top-left cell was (x a column, y a row).
struct Block {
    QPoint origin;
    QList<QList<Cell>> rows;

    int height() const { return int(rows.size()); }
    int width() const;
};

Block copied(const Data &data, const QRect &area);

// The block written with its top-left cell at `at` (x a column, y a row): a formula reads cells as
// far from where it lands as they were from where it was copied. The part beyond the sheet is
// left out.
Data pasted(const Data &data, const QPoint &at, const Block &block);

// The cells of from moved so that its top-left cell is at `to`; what they land on is replaced and
// what they leave is empty. Formulas anywhere that read a moved cell read it where it went; a
// moved formula reads what it read before.
Data moved(const Data &data, const QRect &from, const QPoint &to);

// The rows of area in a new order: row i of area takes the row that was order[i] rows below its
// top. A moved formula reads from cells moved as far, its "$" parts aside.
Data reordered(const Data &data, const QRect &area, const QList<int> &order);

// The source rectangle extended over target (which holds it and reaches further down or right):
// each column (or row) continues its numbers as a series where they hold two or more with one
// step between them, and otherwise repeats what it holds, a formula shifted to each new place.
Data extended(const Data &data, const QRect &source, const QRect &target);

enum class Axis { Rows, Columns };

// How a change on one sheet rewrites a formula, told which sheet changed and whether the formula
// lives there (RefMoves::SheetScope). The functions below rewrite the changed sheet's own
// formulas with it; the caller passes every other sheet's formulas through it, so that a
// reference from elsewhere to the changed sheet follows its cells too.
using Rewrite = std::function<QString(const QString &formula, const RefMoves::SheetScope &scope)>;
Rewrite movedRefs(const QRect &from, const QPoint &to);
Rewrite insertedRefs(Axis axis, int at, int count);
Rewrite removedRefs(Axis axis, int at, int count);

// count rows (or columns) inserted before `at`; every cell from there moves on, formulas follow.
// Cells pushed beyond the sheet are lost: the caller refuses an insert that would push a text off
// (pushedOff).
Data inserted(const Data &data, Axis axis, int at, int count);
bool pushedOff(const Data &data, Axis axis, int count);
// count rows (or columns) from `at` deleted; the cells after them move back, a formula reading a
// deleted cell reads #REF!.
Data removed(const Data &data, Axis axis, int at, int count);

} // namespace Rearrange
