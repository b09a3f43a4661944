// Arbitrary formula text through the reference rewriting (formula/refmoves.h). The first four bytes
// choose a copy offset, a row or column and a count; the rest, after an "=", is the formula.
// Besides crashes and undefined behaviour it checks three properties on any text:
// - copying back and forth again gives the first copy: a copy that made no #REF! for a reference
//   is undone by copying back, and one that made #REF! gives it again;
// - inserting rows or columns and deleting them again is settled after one round;
// - no rewrite touches a string: the tokenizer finds the same string literals before and after.
#include "formula/formula.h"
#include "formula/refmoves.h"

#include <QRect>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
QStringList stringsOf(const QString &formula)
{
    QStringList texts;
    for (const Formula::Tok &t : Formula::tokenize(formula)) {
        if (t.kind == Formula::Tok::Str)
            texts << t.text;
    }
    return texts;
}

void check(bool ok, const char *what, const QString &formula, const QString &rewritten)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s\nformula:   %s\nrewritten: %s\n", what, formula.toUtf8().constData(),
                 rewritten.toUtf8().constData());
    std::abort();
}

// The text after inserting and then deleting the same rows or columns.
QString roundTrip(const QString &formula, bool rows, int at, int count)
{
    return rows ? RefMoves::rowsDeleted(RefMoves::rowsInserted(formula, at, count), at, count)
                : RefMoves::columnsDeleted(RefMoves::columnsInserted(formula, at, count), at, count);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int rows = int(int8_t(data[0])) % 12;
    const int cols = int(int8_t(data[1])) % 12;
    const int at = data[2] % 56;
    const int count = 1 + data[3] % 6;
    const QString formula = QLatin1Char('=')
        + QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    const QStringList strings = stringsOf(formula);

    const QString copy = RefMoves::shifted(formula, rows, cols);
    check(stringsOf(copy) == strings, "a copy changed a string", formula, copy);
    const QString again = RefMoves::shifted(RefMoves::shifted(copy, -rows, -cols), rows, cols);
    check(again == copy, "copying back and forth changed the copy", formula, again);

    for (bool alongRows : {true, false}) {
        const QString once = roundTrip(formula, alongRows, at, count);
        check(stringsOf(once) == strings, "an insert or delete changed a string", formula, once);
        const QString twice = roundTrip(once, alongRows, at, count);
        check(twice == once, "a second insert and delete changed the text", formula, twice);
    }

    const RefMoves::SheetScope scope{QStringLiteral("Sheet2"), at % 2 == 0};
    const QString moved = RefMoves::areaMoved(formula, QRect(at % 26, at % 50, count, count), rows, cols, scope);
    check(stringsOf(moved) == strings, "a move changed a string", formula, moved);
    const QString renamed = RefMoves::sheetRenamed(formula, QStringLiteral("sheet2"), QStringLiteral("Q'1 x"));
    check(stringsOf(renamed) == strings, "a rename changed a string", formula, renamed);
    const QString deleted = RefMoves::sheetDeleted(renamed, QStringLiteral("Q'1 X"));
    check(stringsOf(deleted) == strings, "deleting a sheet changed a string", formula, deleted);
    return 0;
}
