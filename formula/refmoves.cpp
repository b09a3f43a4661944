// The rules of refmoves.h over the references RefScanner finds. Each public function is one rule
// that moves a reference's corners (or replaces its qualifier) or refuses it; one writer then
// copies the text, rewriting only the parts a rule changed. These run over every formula of a
// sheet on each structural edit, so a text that nothing changes is returned as it came, without
// a copy, and one that changes is built in a single buffer.
#include "formula/refmoves.h"
#include "formula/formula.h"
#include "formula/refscanner.h"

#include <QRect>

#include <algorithm>

namespace {
using Corner = RefScanner::Corner;
using Reference = RefScanner::Reference;
using Axis = qint64 Corner::*;

bool onSheet(qint64 at, qint64 size)
{
    return at >= 0 && at < size;
}

bool onSheet(const Corner &c)
{
    return onSheet(c.col, RefMoves::kColumns) && onSheet(c.row, RefMoves::kRows);
}

bool reaches(const Reference &ref, const RefMoves::SheetScope &scope)
{
    if (ref.sheet.isEmpty())
        return scope.formulaOnChangedSheet;
    return !scope.changedSheet.isEmpty() && RefScanner::namesSheet(ref.sheet, scope.changedSheet);
}

// Column letters from a 0-based column (A..Z, AA, ...), in the case the corner was typed in.
void appendColumn(QString &out, qint64 col, bool lowerCase)
{
    char16_t letters[16];
    int n = 0;
    for (qint64 k = col + 1; k >= 1 && n < 16; k = (k - 1) / 26)
        letters[n++] = char16_t((lowerCase ? u'a' : u'A') + (k - 1) % 26);
    while (n > 0)
        out.append(QChar(letters[--n]));
}

void appendNumber(QString &out, qint64 number)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0 && n < 24);
    while (n > 0)
        out.append(QChar(digits[--n]));
}

// Whether two views are the same characters in memory: a rule gives a reference a new qualifier by
// pointing it at the new text, so a qualifier equal in spelling is still the one read.
bool sameView(QStringView a, QStringView b)
{
    return a.data() == b.data() && a.size() == b.size();
}

// Appends ref as moved describes it: the qualifier and each part a rule changed written anew,
// every other character ("$" marks, the colon, letters and digits left alone) copied.
void appendMoved(QString &out, QStringView text, const Reference &ref, const Reference &moved)
{
    qsizetype at = ref.from;
    if (!sameView(moved.sheet, ref.sheet)) {
        out.append(moved.sheet).append(QLatin1Char('!'));
        at = ref.first.lettersFrom - (ref.first.colFixed ? 1 : 0);
    }
    const auto appendCorner = [&](const Corner &was, const Corner &now) {
        out.append(text.mid(at, was.lettersFrom - at));
        if (now.col != was.col)
            appendColumn(out, now.col, was.lowerCase);
        else
            out.append(text.mid(was.lettersFrom, was.lettersTo - was.lettersFrom));
        out.append(text.mid(was.lettersTo, was.digitsFrom - was.lettersTo));
        if (now.row != was.row)
            appendNumber(out, now.row + 1);
        else
            out.append(text.mid(was.digitsFrom, was.digitsTo - was.digitsFrom));
        at = was.digitsTo;
    };
    appendCorner(ref.first, moved.first);
    if (ref.isRange)
        appendCorner(ref.last, moved.last);
    out.append(text.mid(at, ref.to - at));
}

// Whether a name reads as a cell reference with up to three column letters (in any case), as a
// person would take it: "Q1" or "abc12", though not "Sheet1", which the engine also reads as a
// column far beyond any sheet.
bool readsAsCell(const QString &name)
{
    const Formula::RefPos at = Formula::parseRef(name);
    return at.ok && at.col < 26 + 26 * 26 + 26 * 26 * 26;
}

bool unchanged(const Reference &ref, const Reference &moved)
{
    const auto same = [](const Corner &a, const Corner &b) { return a.col == b.col && a.row == b.row; };
    return same(ref.first, moved.first) && same(ref.last, moved.last) && sameView(ref.sheet, moved.sheet);
}

// The formula with every reference passed through rule, which changes a copy of it in place and
// answers whether it still names cells (false: #REF!).
template<class Rule>
QString rewritten(const QString &formula, Rule rule)
{
    if (!formula.startsWith(QLatin1Char('=')))
        return formula;
    QString out;
    qsizetype copied = 0; // stays 0 until something is rewritten: every reference comes after the "="
    RefScanner scanner(formula);
    Reference ref;
    while (scanner.next(ref)) {
        Reference moved = ref;
        const bool valid = rule(moved);
        if (valid && unchanged(ref, moved))
            continue;
        if (copied == 0)
            out.reserve(formula.size() + 16);
        out.append(QStringView(formula).mid(copied, ref.from - copied));
        if (valid)
            appendMoved(out, formula, ref, moved);
        else
            out.append(Formula::Error::ref());
        copied = ref.to;
    }
    if (copied == 0)
        return formula;
    out.append(QStringView(formula).mid(copied));
    return out;
}

// Rows or columns inserted: see refmoves.h for which corners move and when a range grows.
bool insertAlong(Reference &ref, Axis axis, qint64 size, qint64 at, qint64 count)
{
    qint64 &a = ref.first.*axis;
    qint64 &b = ref.last.*axis;
    const auto pushed = [&](qint64 v) { return onSheet(v, size) && v >= at ? v + count : v; };
    qint64 newA = pushed(a);
    qint64 newB = pushed(b);
    const bool aIsNear = a <= b;
    const bool nearMoved = aIsNear ? newA != a : newB != b;
    if (nearMoved && (aIsNear ? newA : newB) >= size)
        return false;
    // Only a range's far corner can still be past the edge here.
    if (newA != a)
        newA = std::min(newA, size - 1);
    if (newB != b)
        newB = std::min(newB, size - 1);
    a = newA;
    b = newB;
    return true;
}

// Rows or columns deleted: a corner in the deleted span moves to the nearest row that remains
// inside the range, one beyond the span moves back by count.
bool deleteAlong(Reference &ref, Axis axis, qint64 size, qint64 at, qint64 count)
{
    const qint64 end = at + count - 1;
    qint64 &near = ref.first.*axis <= ref.last.*axis ? ref.first.*axis : ref.last.*axis;
    qint64 &far = &near == &(ref.first.*axis) ? ref.last.*axis : ref.first.*axis;
    const auto deleted = [&](qint64 v) { return onSheet(v, size) && v >= at && v <= end; };
    const auto closed = [&](qint64 v) { return onSheet(v, size) && v > end ? v - count : v; };
    if (deleted(near) && deleted(far))
        return false;
    near = deleted(near) ? at : closed(near);
    far = deleted(far) ? at - 1 : closed(far);
    return true;
}

QString structural(const QString &formula, const RefMoves::SheetScope &scope, int count,
                   bool (*change)(Reference &, Axis, qint64, qint64, qint64), Axis axis, qint64 size, int at)
{
    if (count < 1 || at < 0)
        return formula;
    return rewritten(formula,
                     [&](Reference &ref) { return !reaches(ref, scope) || change(ref, axis, size, at, count); });
}
} // namespace

QString RefMoves::shifted(const QString &formula, int rows, int cols)
{
    if (rows == 0 && cols == 0)
        return formula;
    return rewritten(formula, [rows, cols](Reference &ref) {
        const auto shift = [rows, cols](Corner &c) {
            const qint64 col = c.colFixed ? c.col : c.col + cols;
            const qint64 row = c.rowFixed ? c.row : c.row + rows;
            // A place that does not move is kept as typed, even beyond the sheet; one that moves
            // must go from the sheet to the sheet, so that copying back undoes every copy that
            // gave no #REF!.
            if (col == c.col && row == c.row)
                return true;
            const bool wasOnSheet = onSheet(c);
            c.col = col;
            c.row = row;
            return wasOnSheet && onSheet(c);
        };
        const bool first = shift(ref.first);
        return shift(ref.last) && first;
    });
}

QString RefMoves::rowsInserted(const QString &formula, int at, int count, const SheetScope &scope)
{
    return structural(formula, scope, count, insertAlong, &Corner::row, kRows, at);
}

QString RefMoves::rowsDeleted(const QString &formula, int at, int count, const SheetScope &scope)
{
    return structural(formula, scope, count, deleteAlong, &Corner::row, kRows, at);
}

QString RefMoves::columnsInserted(const QString &formula, int at, int count, const SheetScope &scope)
{
    return structural(formula, scope, count, insertAlong, &Corner::col, kColumns, at);
}

QString RefMoves::columnsDeleted(const QString &formula, int at, int count, const SheetScope &scope)
{
    return structural(formula, scope, count, deleteAlong, &Corner::col, kColumns, at);
}

QString RefMoves::areaMoved(const QString &formula, const QRect &from, int rows, int cols, const SheetScope &scope)
{
    if ((rows == 0 && cols == 0) || from.isEmpty())
        return formula;
    const auto inside = [&from](const Corner &c) {
        return c.col >= from.left() && c.col <= from.right() && c.row >= from.top() && c.row <= from.bottom();
    };
    return rewritten(formula, [&](Reference &ref) {
        // A range with both corners inside lies wholly inside; one reaching out stays as it is.
        if (!reaches(ref, scope) || !inside(ref.first) || !inside(ref.last))
            return true;
        for (Corner *c : {&ref.first, &ref.last}) {
            c->col += cols;
            c->row += rows;
        }
        return onSheet(ref.first) && onSheet(ref.last);
    });
}

QString RefMoves::sheetRenamed(const QString &formula, const QString &oldName, const QString &newName)
{
    if (oldName.isEmpty())
        return formula;
    const QString written = quotedSheetName(newName);
    return rewritten(formula, [&](Reference &ref) {
        if (!ref.sheet.isEmpty() && RefScanner::namesSheet(ref.sheet, oldName) && ref.sheet != written)
            ref.sheet = written;
        return true;
    });
}

QString RefMoves::sheetDeleted(const QString &formula, const QString &name)
{
    if (name.isEmpty())
        return formula;
    return rewritten(formula, [&](const Reference &ref) {
        return ref.sheet.isEmpty() || !RefScanner::namesSheet(ref.sheet, name);
    });
}

QString RefMoves::quotedSheetName(const QString &name)
{
    if (RefScanner::isBareSheetName(name) && !readsAsCell(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
