// Rewrites a formula's text when cells move: the formula copied elsewhere, rows or columns
// inserted or deleted, a block of cells cut and pasted, a sheet renamed or deleted. Each function
// takes a cell's raw text and rewrites only the references and ranges the change reaches; every
// other character (spacing, case, strings, numbers, names, operators) stays as it was, and a text
// that does not start with "=" comes back unchanged. A reference that no longer names a cell of
// the sheet becomes the error literal #REF!, qualifier and all, which evaluates to "#REF!".
//
// The sheet is A1:Z50; a row past 50 or a column past Z names no cell (it reads as empty).
// Inserting or deleting rows never moves a row past 50, nor columns a column past Z, so a typed
// A60 or SUM(A1:A99) keeps that part as typed. A copy keeps a place as typed while it does not
// move (all "$", or a zero shift); a place a copy moves must start and end on the sheet, or it
// becomes #REF!, so that copying back undoes any copy that made no #REF!. A reference or corner
// that a change moves off the sheet becomes #REF!, with one exception: the far edge of a range
// that an insert pushes past the last row or column stays at that last row or column (the cells
// pushed off are empty, or the caller refuses the insert), so =SUM(A1:A50) keeps the column.
//
// Rows (columns alike) inserted at `at`: a reference at or below `at` moves down, "$" or not; a
// range whose top is at or below `at` moves, one with its top above `at` and its bottom at or below
// grows, one wholly above stays. Rows deleted: a reference to a deleted row is #REF!, one below
// moves up; a range loses its deleted rows and is #REF! when all of them are gone.
//
// Sheet qualifiers are read as refscanner.h describes. Functions that follow a change on one sheet
// take a SheetScope saying which sheet changed and whether the formula lives on it.
#pragma once

#include <QString>

class QRect;

namespace RefMoves {
// The sheet's size, which the model's geometry takes from here: a reference that a change moves
// past it becomes #REF!.
constexpr int kRows = 50;
constexpr int kColumns = 26;

// Which references a change on one sheet reaches: an unqualified one iff the formula lives on the
// changed sheet, a qualified one iff it names the changed sheet (without regard to case). The
// default stands for a workbook of one sheet: every unqualified reference, and no qualified one.
struct SheetScope {
    QString changedSheet;
    bool formulaOnChangedSheet = true;
};

// The formula as copied `rows` down and `cols` right (negative: up, left): the parts of each
// reference without "$" move, qualified references included.
QString shifted(const QString &formula, int rows, int cols);

// Rows or columns counted from 0, `count` of them from `at`; a count below 1 or a negative `at`
// changes nothing.
QString rowsInserted(const QString &formula, int at, int count, const SheetScope &scope = {});
QString rowsDeleted(const QString &formula, int at, int count, const SheetScope &scope = {});
QString columnsInserted(const QString &formula, int at, int count, const SheetScope &scope = {});
QString columnsDeleted(const QString &formula, int at, int count, const SheetScope &scope = {});

// The block `from` (x the column, y the row, from 0) cut and pasted `rows` down and `cols` right:
// references into it, "$" or not, and ranges wholly inside it follow it; everything else stays,
// references to the cells the block lands on too. The caller copies the block's formulas
// unchanged (a moved formula still reads what it read) and then passes every formula of the
// workbook through this, moved ones included, so that references into the block follow it.
QString areaMoved(const QString &formula, const QRect &from, int rows, int cols, const SheetScope &scope = {});

// References qualified with oldName (without regard to case) get newName as their qualifier,
// quoted where it must be.
QString sheetRenamed(const QString &formula, const QString &oldName, const QString &newName);
// References qualified with name become #REF!.
QString sheetDeleted(const QString &formula, const QString &name);

// name as a qualifier is written: bare when it is letters, digits and "_", does not start with a
// digit and does not read as a cell reference of up to three letters in any case; otherwise in
// single quotes, a quote inside doubled. The "!" that follows is not included. A name holding a
// double quote cannot be read back as a qualifier (refscanner.h), so sheets should not get one.
QString quotedSheetName(const QString &name);
} // namespace RefMoves
