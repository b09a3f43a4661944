// Reference rewriting when cells move: copies, inserted and deleted rows and columns, cut and
// paste, sheet qualifiers, renamed and deleted sheets; what the rewritten formulas evaluate to;
// and random formulas whose rewrites are checked against their known structure and the tokenizer.
#include "enginefixture.h"
#include "formula/refmoves.h"
#include "randomformulas.h"

#include <QRect>
#include <QTest>

#include <optional>

namespace {
// Names the four structural edits as values, so a table row or a loop can carry the edit as data
// and one test body can serve all of them through applied.
enum class Change { RowsInserted, RowsDeleted, ColumnsInserted, ColumnsDeleted };

// Turns a Change into the matching RefMoves call. Here at is the first row or column affected,
// counted from 0, and count says how many. Leaving out scope passes a default SheetScope, which is
// what the single-sheet tables use.
QString applied(Change change, const QString &formula, int at, int count, const RefMoves::SheetScope &scope = {})
{
    switch (change) {
    case Change::RowsInserted:
        return RefMoves::rowsInserted(formula, at, count, scope);
    case Change::RowsDeleted:
        return RefMoves::rowsDeleted(formula, at, count, scope);
    case Change::ColumnsInserted:
        return RefMoves::columnsInserted(formula, at, count, scope);
    // Leaves the switch for the return below it, so every path returns a value without a default
    // label. A compiler that checks switches can then still point out an enumerator added later
    // and not handled here.
    case Change::ColumnsDeleted:
        break;
    }
    return RefMoves::columnsDeleted(formula, at, count, scope);
}

// Builds a cell's key from a row and column counted from 0: row 1, column 2 gives C2. The column
// is written as one letter, so it must lie between 0 and 25; the largest one asked for in this
// file is 8, when column D moves five to the right.
QString key(int row, int col)
{
    return QChar(u'A' + col) + QString::number(row + 1);
}

// A piece as copied (rows, cols) away, or nothing when a corner that moves leaves the sheet.
std::optional<Piece> shiftedPiece(Piece p, int rows, int cols)
{
    // A piece that is no reference comes back as it was, in a filled optional, so callers count it
    // as kept and not as fallen off the sheet.
    if (!p.isReference)
        return p;
    const auto onSheet = [](int col, int row) {
        return col >= 0 && col < RefMoves::kColumns && row >= 0 && row < RefMoves::kRows;
    };
    // Both corners are shifted without a look at isRange. The pointers reach into p, which is
    // passed by value, so the caller's piece stays as generated and can still be compared with the
    // result.
    for (Place *c : {&p.first, &p.last}) {
        // A coordinate with a dollar mark keeps its value on its own axis only: $A1 copied by (2,
        // 2) keeps column A and goes to row 3.
        const int col = c->colFixed ? c->col : c->col + cols;
        const int row = c->rowFixed ? c->row : c->row + rows;
        // This must come before the bounds check. A corner that does not move is kept even when it
        // lies beyond the sheet, as with $AA$1 in the table of shifted.
        if (col == c->col && row == c->row)
            continue;
        // Both the old and the new place must be on the sheet. AB1 moved two columns left would
        // land in Z, yet it counts as lost because it started outside.
        if (!onSheet(c->col, c->row) || !onSheet(col, row))
            return std::nullopt;
        c->col = col;
        c->row = row;
    }
    // The text is rebuilt even when neither corner moved, so for such a piece referenceText has to
    // give exactly the text the maker wrote, or the comparison in the random test fails.
    p.text = referenceText(p);
    return p;
}

QList<Formula::Tok> tokensOf(const QString &text)
{
    // Tokenizes text and drops the last token, so the tokens of single pieces can be counted and
    // laid end to end against those of a whole formula. The list must not be empty at that point,
    // since removeLast needs an element.
    QList<Formula::Tok> toks = Formula::tokenize(text);
    toks.removeLast();
    return toks;
}

// Compares every field that carries meaning. The numbers are compared exactly, which is right here
// because both come from the same spelling run through the same tokenizer.
bool sameToken(const Formula::Tok &a, const Formula::Tok &b)
{
    return a.kind == b.kind && a.text == b.text && a.parts == b.parts && a.boolean == b.boolean && a.num == b.num;
}

// Where a reference piece's places stand once tokenized: the key of a single reference, the two
// corners of a range.
QStringList keysOf(const Piece &p)
{
    // Gives a list in both cases, so tokenMismatch can compare it directly with the parts of a
    // range token or the text of a single one. The corners stay in written order, so a reversed
    // range must also be reported reversed.
    return p.isRange ? QStringList{keyOf(p.first), keyOf(p.last)} : QStringList{keyOf(p.first)};
}

// What the tokenizer must make of the rewritten text, piece by piece: a piece that fell off the
// sheet is one #REF!; any other keeps the kinds of its tokens; a reference's last token names its
// shifted places (a qualified one with a bare name is one name token spelling all of it), and
// every other token is the original's.
QString tokenMismatch(const QList<Piece> &pieces, const QList<std::optional<Piece>> &moved, const QString &rewritten)
{
    // Walks the pieces and the tokens of the rewritten text side by side. Returns an empty string
    // when they agree, otherwise a description of the first difference. The lists pieces and moved
    // must be of equal length, as one index serves both.
    const QList<Formula::Tok> got = tokensOf(rewritten);
    // Index of the first token in got that no piece has claimed yet. Each piece moves it on by as
    // many tokens as it accounts for.
    qsizetype at = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Each piece is tokenized alone to learn how many tokens it should fill. A piece without
        // tokens, such as bare spacing, passes through the loop below without a check and leaves
        // at where it is.
        const QList<Formula::Tok> before = tokensOf(pieces[i].text);
        // A lost reference takes up one token however many it had before, because its qualifier
        // and both corners are all replaced by the single #REF!.
        if (!moved[i]) {
            if (at >= got.size() || got[at].kind != Formula::Tok::Err)
                return QStringLiteral("no #REF! token for %1").arg(pieces[i].text);
            ++at;
            continue;
        }
        // Keeps got[at + k] in range below when the rewritten text yields fewer tokens than the
        // pieces call for.
        if (at + before.size() > got.size())
            return QStringLiteral("too few tokens at %1").arg(pieces[i].text);
        for (qsizetype k = 0; k < before.size(); ++k) {
            const Formula::Tok &t = got[at + k];
            const bool last = k == before.size() - 1;
            if (t.kind != before[k].kind)
                return QStringLiteral("token kind changed in %1").arg(pieces[i].text);
            // In a reference only the last token may differ. One before it, such as a separate
            // qualifier token, must come through unchanged, and so must every token of a piece
            // that is no reference.
            if (!pieces[i].isReference || !last) {
                if (!sameToken(t, before[k]))
                    return QStringLiteral("token changed in %1").arg(pieces[i].text);
            } else if (t.kind == Formula::Tok::Name) {
                // The tokenizer gives names in upper case while the piece keeps its written case,
                // so the expected text is raised before comparing.
                if (t.text != moved[i]->text.toUpper())
                    return QStringLiteral("qualified name %1 for %2").arg(t.text, moved[i]->text);
            } else {
                // A range token holds its corners in parts, any other reference token its key in
                // text; both become a list that keysOf can match.
                const QStringList keys = t.kind == Formula::Tok::Range ? t.parts : QStringList{t.text};
                if (keys != keysOf(*moved[i]))
                    return QStringLiteral("%1 read as %2").arg(moved[i]->text, keys.join(QLatin1Char(':')));
            }
        }
        at += before.size();
    }
    // Every piece may have matched and the rewrite still have left something behind it, so tokens
    // not claimed by a piece are a mismatch too.
    return at == got.size() ? QString() : QStringLiteral("surplus tokens");
}
} // namespace

// Lets a Change pass through addColumn and QFETCH, which store their values by metatype. The macro
// has to stand outside any namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(Change)

class TestRefMoves : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name and runs them in this order. A slot ending in _data is not
    // a test itself: it runs first to fill the table, and its partner is then called once for each
    // row.
    void shifted_data();
    void shifted();
    void structural_data();
    void structural();
    void areaMoved_data();
    void areaMoved();
    void moveKeepsEveryValue_data();
    void moveKeepsEveryValue();
    void sheetScope_data();
    void sheetScope();
    void unreachedReferencesStayForEveryChange();
    void sheetRenamed_data();
    void sheetRenamed();
    void sheetDeleted_data();
    void sheetDeleted();
    void quotedSheetName_data();
    void quotedSheetName();
    void rewrittenFormulasEvaluate_data();
    void rewrittenFormulasEvaluate();
    void randomShiftsAgreeWithStructureAndTokens();
    void randomInsertThenDeleteRestoresTheText_data();
    void randomInsertThenDeleteRestoresTheText();
};

// Copying a formula by (rows, cols). The expected texts rest on a sheet that ends at column Z and
// row 50, and pin down both which words count as references and how much of the spelling survives.
void TestRefMoves::shifted_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative reference moves") << "=A1+1" << 1 << 2 << "=C2+1";
    QTest::newRow("absolute reference stays") << "=$A$1" << 3 << 3 << "=$A$1";
    QTest::newRow("fixed column, moving row") << "=$A1" << 2 << 2 << "=$A3";
    QTest::newRow("fixed row, moving column") << "=A$1" << 2 << 2 << "=C$1";
    QTest::newRow("lower-case range and function name keep their case") << "=sum(a1:b2)" << 1 << 0 << "=sum(a2:b3)";
    QTest::newRow("each corner keeps its own case and marks") << "=SUM($a1:B$2)" << 1 << 1 << "=SUM($a2:C$2)";
    QTest::newRow("reversed corners stay reversed") << "=B5:A1" << 1 << 1 << "=C6:B2";
    QTest::newRow("spacing kept") << "=  A1 +\tB2 " << 1 << 0 << "=  A2 +\tB3 ";
    QTest::newRow("strings untouched") << "=A1&\"A1\"&\"say \"\"B2\"\"\"" << 1 << 0 << "=A2&\"A1\"&\"say \"\"B2\"\"\"";
    QTest::newRow("unterminated string untouched") << "=A1&\"B1+C1" << 1 << 0 << "=A2&\"B1+C1";
    // Only a parenthesis that follows directly makes a word a call. In A1 (1) a space comes
    // between, so A1 is still a reference and moves to B1.
    QTest::newRow("word before a parenthesis is a call") << "=LOG10(A1)+A1 (1)" << 0 << 1 << "=LOG10(B1)+B1 (1)";
    // A lower-case word standing alone is left as a name, while the same spelling as a range
    // corner or behind a sheet qualifier is a reference, as a1:b2 and Sheet2!a1:$B2 show in other
    // rows.
    QTest::newRow("lower-case single reference is a name") << "=b7+B7" << 1 << 0 << "=b7+B8";
    // None of these may be rewritten in part: picking A1 out of A1.5, or two corners out of a
    // chain of three, would change what the formula says.
    QTest::newRow("words that are no references")
        << "=A1.5+A1:B2:C3+$$A1+Sheet1!" << 1 << 1 << "=A1.5+A1:B2:C3+$$A1+Sheet1!";
    // The E5 inside 1E5 and the exponent of 2.5E+3 belong to numbers, so only A1 after the
    // operator moves.
    QTest::newRow("numbers untouched") << "=1E5+2.5E+3*A1" << 1 << 0 << "=1E5+2.5E+3*A2";
    // The first replacement is longer than what it replaces, so the second reference must still be
    // found and replaced at its proper place in the text.
    QTest::newRow("rows gain a digit") << "=A9+A10" << 1 << 0 << "=A10+A11";
    // A moved reference is written afresh from its row number, which drops the zero. $A$01 does
    // not move, so its spelling is kept as it stands.
    QTest::newRow("leading zeros go when a row moves") << "=A01:A02+$A$01" << 1 << 0 << "=A2:A3+$A$01";
    // The dotless i is not an ASCII letter but upper-cases to I, so the word reads as column I.
    // One column to the right gives J, written in lower case like the original.
    QTest::newRow("letters that upper-case into a column") << QString::fromUtf8("=ı1:b2") << 0 << 1 << "=j1:c2";
    QTest::newRow("error literal kept") << "=#REF!+A1" << 1 << 0 << "=#REF!+A2";
    QTest::newRow("not a formula") << "A1+1" << 1 << 0 << "A1+1";
    QTest::newRow("off the top") << "=A1+B5" << -1 << 0 << "=#REF!+B4";
    QTest::newRow("off the right edge") << "=Z1" << 0 << 1 << "=#REF!";
    QTest::newRow("off the bottom") << "=SUM(A50)" << 1 << 0 << "=SUM(#REF!)";
    QTest::newRow("range with one corner off is #REF! as a whole") << "=SUM(A1:B50)" << 1 << 0 << "=SUM(#REF!)";
    // $AA$1 is fixed on both axes, and AA$60 is free only in its column, which shifts by 0 here.
    // Neither moves, so neither is judged against the sheet's edges.
    QTest::newRow("place beyond the sheet kept while it does not move")
        << "=$AA$1+AA$60+A1" << 1 << 0 << "=$AA$1+AA$60+A2";
    QTest::newRow("place beyond the sheet that moves is #REF!") << "=AA1+A60" << 1 << 0 << "=#REF!+#REF!";
    // AB1 would arrive at Z2, which exists, but a place that was outside before the copy still
    // does not become a valid reference.
    QTest::newRow("place beyond the sheet moved onto it is #REF!") << "=A0+AB1" << 1 << -2 << "=#REF!+#REF!";
    // Twenty digits do not fit a 64-bit integer. The row must count as beyond the sheet and must
    // not wrap round to some real row.
    QTest::newRow("very long row") << "=A99999999999999999999" << -1 << 0 << "=#REF!";
    QTest::newRow("qualified references move") << "=Sheet2!A1+Sheet2!a1:$B2" << 1 << 0 << "=Sheet2!A2+Sheet2!a2:$B3";
    // The Q1 in the sheet name looks like a cell but is part of the qualifier; only the B2 after
    // the exclamation mark moves.
    QTest::newRow("quoted qualifier kept, the reference inside it too")
        << "='Q1 budget'!B2" << 1 << 0 << "='Q1 budget'!B3";
    QTest::newRow("quoted qualifier with a doubled quote") << "='Bob''s'!$A1:b2" << 1 << 1 << "='Bob''s'!$A2:c3";
    // Quotes with no exclamation mark after them still shield what they enclose, so Q1 and B2
    // stay. The empty pair encloses nothing, and the C3 behind it moves.
    QTest::newRow("quoted text without a qualifier is left alone")
        << "='Q1 x'+A1+'B2'+''C3" << 1 << 0 << "='Q1 x'+A2+'B2'+''C4";
    // From the double quote on, the text is a string that never ends, so neither A1 nor B1 lies in
    // formula text any more.
    QTest::newRow("a double quote in a quoted name begins a string") << "='a\"b'!A1+B1" << 1 << 0 << "='a\"b'!A1+B1";
    QTest::newRow("qualified reference off the sheet loses its qualifier")
        << "=1+'Q1 budget'!A1" << -1 << 0 << "=1+#REF!";
}

void TestRefMoves::shifted()
{
    QFETCH(QString, formula);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QString, expected);
    QCOMPARE(RefMoves::shifted(formula, rows, cols), expected);
}

// Inserting and deleting rows or columns on the formula's own sheet. Unlike in a copy, dollar
// marks hold nothing in place here: the cell itself moves, and every reference to it has to
// follow.
void TestRefMoves::structural_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    const Change insertRows = Change::RowsInserted;
    const Change deleteRows = Change::RowsDeleted;
    const Change insertCols = Change::ColumnsInserted;
    const Change deleteCols = Change::ColumnsDeleted;

    // Rows 3 and 4 (from 0: 2 and 3) inserted.
    QTest::newRow("insert: reference above stays") << insertRows << "=A2+B2" << 2 << 2 << "=A2+B2";
    QTest::newRow("insert: reference at the point moves") << insertRows << "=A3" << 2 << 2 << "=A5";
    QTest::newRow("insert: absolute and mixed references move too")
        << insertRows << "=$A$3+A$4+$B9" << 2 << 2 << "=$A$5+A$6+$B11";
    QTest::newRow("insert: range above stays") << insertRows << "=SUM(A1:A2)" << 2 << 2 << "=SUM(A1:A2)";
    // Inserting at a range's first row pushes both corners down, so the range keeps its size; only
    // an insert behind the first row makes it grow.
    QTest::newRow("insert at the top row moves the range") << insertRows << "=SUM(A3:B5)" << 2 << 2 << "=SUM(A5:B7)";
    QTest::newRow("insert inside the range grows it") << insertRows << "=SUM(A1:A5)" << 2 << 2 << "=SUM(A1:A7)";
    // The last corner sits at index 2, exactly where the insert happens, so it moves to row 5
    // while the first corner stays.
    QTest::newRow("insert at the bottom row grows the range") << insertRows << "=SUM(a1:a3)" << 2 << 2 << "=SUM(a1:a5)";
    QTest::newRow("insert grows reversed corners") << insertRows << "=SUM($A$5:A1)" << 2 << 2 << "=SUM($A$7:A1)";
    // Row 49 has index 48 and would go to 50, one past the last index of 49. Row 48 just fits and
    // becomes row 50.
    QTest::newRow("insert: reference pushed off the sheet") << insertRows << "=A49+A48" << 2 << 2 << "=#REF!+A50";
    // The bottom corner would go to row 52 and is held at row 50 instead, because the top corner
    // is still on the sheet. A range turns into #REF! only when it is pushed off completely, as in
    // the row of A49:A50.
    QTest::newRow("insert: far edge of a range stays at the last row")
        << insertRows << "=SUM(A1:A50)" << 2 << 2 << "=SUM(A1:A50)";
    QTest::newRow("insert: range pushed wholly off") << insertRows << "=SUM(A49:A50)" << 2 << 2 << "=SUM(#REF!)";
    // Only the axis being changed decides. Row 60 is already beyond the sheet and stays, while AA9
    // moves to AA11 because its row is on the sheet, although its column is not. A copy would turn
    // such a moving reference into #REF!.
    QTest::newRow("insert: places beyond the sheet stay")
        << insertRows << "=A60+AA9+SUM(A40:A60)" << 2 << 2 << "=A60+AA11+SUM(A42:A60)";
    QTest::newRow("insert: strings and calls untouched") << insertRows << "=\"A3\"&A3(1)" << 2 << 2 << "=\"A3\"&A3(1)";

    // Rows 3 to 5 (from 0: 2 to 4) deleted.
    QTest::newRow("delete: reference above stays") << deleteRows << "=A2" << 2 << 3 << "=A2";
    QTest::newRow("delete: deleted reference is #REF!") << deleteRows << "=A3+A5*2" << 2 << 3 << "=#REF!+#REF!*2";
    QTest::newRow("delete: reference below moves up, absolute too")
        << deleteRows << "=$A$6+A$9" << 2 << 3 << "=$A$3+A$6";
    QTest::newRow("delete inside the range shrinks it") << deleteRows << "=SUM(A1:B10)" << 2 << 3 << "=SUM(A1:B7)";
    // Row 4 is deleted with its neighbours, so the range now begins at the first row left below
    // them: old row 6, which becomes row 3. Row 10 moves up by three to 7.
    QTest::newRow("delete the top rows of a range") << deleteRows << "=SUM(A4:A10)" << 2 << 3 << "=SUM(A3:A7)";
    // When the deleted rows hold the range's end, the end falls back to the last row left above
    // them, here row 2.
    QTest::newRow("delete the bottom rows of a range") << deleteRows << "=SUM(A1:A4)" << 2 << 3 << "=SUM(A1:A2)";
    QTest::newRow("delete the whole range") << deleteRows << "=SUM(A3:B5)" << 2 << 3 << "=SUM(#REF!)";
    QTest::newRow("delete above moves the range up") << deleteRows << "=SUM(a6:b9)" << 2 << 3 << "=SUM(a3:b6)";
    // Top and bottom are decided by position and not by writing order: A4 is the top corner
    // although written second, so it goes to row 3 and the corners stay reversed.
    QTest::newRow("delete shrinks reversed corners") << deleteRows << "=SUM(A10:A4)" << 2 << 3 << "=SUM(A7:A3)";
    QTest::newRow("delete: places beyond the sheet stay")
        << deleteRows << "=A60+SUM(A10:A60)" << 2 << 3 << "=A60+SUM(A7:A60)";

    // Columns C and D (from 0: 2 and 3) inserted or deleted.
    QTest::newRow("insert columns: reference at the point moves")
        << insertCols << "=B1+C1+$D$2" << 2 << 2 << "=B1+E1+$F$2";
    QTest::newRow("insert columns inside the range grows it") << insertCols << "=SUM(A1:C9)" << 2 << 2 << "=SUM(A1:E9)";
    // The same column Z ends in two ways: as the far edge of a range it is held at Z, as a single
    // reference it falls off.
    QTest::newRow("insert columns: far edge stays at Z")
        << insertCols << "=SUM(B1:Z1)+Z1" << 2 << 2 << "=SUM(B1:Z1)+#REF!";
    QTest::newRow("delete columns: deleted reference is #REF!") << deleteCols << "=C1+E1" << 2 << 2 << "=#REF!+C1";
    QTest::newRow("delete columns shrink the range") << deleteCols << "=SUM(b1:$E$3)" << 2 << 2 << "=SUM(b1:$C$3)";
    QTest::newRow("delete columns: whole range is #REF!") << deleteCols << "=SUM(C1:D9)" << 2 << 2 << "=SUM(#REF!)";
    QTest::newRow("nothing to insert") << insertCols << "=C1" << 2 << 0 << "=C1";
}

void TestRefMoves::structural()
{
    QFETCH(Change, change);
    QFETCH(QString, formula);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(applied(change, formula, at, count), expected);
}

// Cut and paste of a block. In the QRect x is the column and y the row, both from 0, so (1, 1, 2,
// 2) covers B2:C3. A reference follows only when all of it lies inside the block.
void TestRefMoves::areaMoved_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QRect>("from");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("expected");
    // B2:C3 moved three rows down.
    const QRect block(1, 1, 2, 2);
    QTest::newRow("reference into the block follows it") << "=B2+C3" << block << 3 << 0 << "=B5+C6";
    QTest::newRow("absolute and mixed references follow it") << "=$C$3+$B2" << block << 3 << 0 << "=$C$6+$B5";
    QTest::newRow("reference outside stays") << "=A1+D2+B4" << block << 3 << 0 << "=A1+D2+B4";
    QTest::newRow("range inside follows") << "=sum(b2:c2)+SUM(C3:B2)" << block << 3 << 0 << "=sum(b5:c5)+SUM(C6:B5)";
    // A1:C3 holds the whole block but other cells too, and B2:B4 overlaps it in part. Moving
    // either would make it lose cells that stayed behind.
    QTest::newRow("range reaching out stays")
        << "=SUM(A1:C3)+SUM(B2:B4)" << block << 3 << 0 << "=SUM(A1:C3)+SUM(B2:B4)";
    // B5 is a place the block lands on, not one it came from, so a formula that names it goes on
    // naming it.
    QTest::newRow("reference to where the block lands stays") << "=B5" << block << 3 << 0 << "=B5";
    QTest::newRow("block moved sideways") << "=C2" << block << 0 << -1 << "=B2";
    // B2 has row index 1, and 49 rows further is 50, one past the last row.
    QTest::newRow("landing off the sheet is #REF!") << "=B2+A1" << block << 49 << 0 << "=#REF!+A1";
}

void TestRefMoves::areaMoved()
{
    QFETCH(QString, formula);
    QFETCH(QRect, from);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QString, expected);
    QCOMPARE(RefMoves::areaMoved(formula, from, rows, cols), expected);
}

// The offsets must not land a moved cell on one that stays, because the test expects each old cell
// to be found at a place of its own. None of these rows does so.
void TestRefMoves::moveKeepsEveryValue_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("whole block down") << QRect(0, 0, 4, 3) << 9 << 0;
    QTest::newRow("whole block right") << QRect(0, 0, 4, 3) << 0 << 5;
    // The block A1:D3 goes to B2:E4, so most of its new cells are also old ones. This works only
    // if the copy reads texts that have not been overwritten yet.
    QTest::newRow("block onto part of its old place") << QRect(0, 0, 4, 3) << 1 << 1;
    QTest::newRow("first row, with the ranges inside it") << QRect(0, 0, 4, 1) << 10 << 0;
    // D1 reads A1 and C1, which stay, while D2 and D3 read cells that move along with them. The
    // ranges of the sheet all lie in columns A to C, wholly outside the block.
    QTest::newRow("last column, read from outside") << QRect(3, 0, 1, 3) << 0 << 2;
}

// The caller's way: the block's texts copied unchanged to their new place, then every formula of
// the sheet, moved ones included, passed through areaMoved. Where each range lies wholly inside or
// wholly outside the block, every cell then shows at its new place what it showed before.
void TestRefMoves::moveKeepsEveryValue()
{
    QFETCH(QRect, from);
    QFETCH(int, rows);
    QFETCH(int, cols);
    const QList<QStringList> sheet{
        {"5", "=A1*2", "=SUM(A1:B1)", "=$A$1+C1"},
        {"=B1-A1", "=sum(a1:c1)", "=IF(A2>1,\"x\"&A1,\"y\")", "=D1*2"},
        {"=C2&\"A1\"", "=A2+$B$1", "=B1+B2", "=D2/D1"},
    };
    EngineFixture before(sheet);
    EngineFixture after;
    // Records for every cell where its content is found afterwards, with cells outside the block
    // mapped to themselves. The copy and the final comparison both work from it.
    QHash<QString, QString> placeOf; // old key to new key
    for (int r = 0; r < sheet.size(); ++r) {
        for (int c = 0; c < sheet[r].size(); ++c) {
            // QRect::contains takes x before y, so the column comes first, the other way round
            // from key.
            const bool moves = from.contains(c, r);
            placeOf.insert(key(r, c), moves ? key(r + rows, c + cols) : key(r, c));
            if (!moves)
                after.cells.insert(key(r, c), sheet[r][c]);
        }
    }
    // Copies from before, which is never changed, so overlapping old and new places cannot spoil a
    // text that has yet to be copied.
    for (auto it = placeOf.cbegin(); it != placeOf.cend(); ++it) {
        if (it.key() != it.value())
            after.cells.insert(it.value(), before.cells.value(it.key()));
    }
    // Runs over all cells once the copying is done, as the moved texts still name the old places.
    // With the first row moved ten down, B11 goes from =A1*2 to =A11*2, and A2 from =B1-A1 to
    // =B11-A11, which still shows 5.
    for (QString &text : after.cells)
        text = RefMoves::areaMoved(text, from, rows, cols);
    for (auto it = placeOf.cbegin(); it != placeOf.cend(); ++it)
        QVERIFY2(after.shown(it.value()) == before.shown(it.key()),
                 qPrintable(it.key() + QStringLiteral(" now ") + after.cells.value(it.value())));
}

// The scope decides which references a change reaches: a qualified one when its sheet name matches
// the changed sheet, an unqualified one when the formula itself is on that sheet.
void TestRefMoves::sheetScope_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("changedSheet");
    QTest::addColumn<bool>("formulaOnChangedSheet");
    QTest::addColumn<QString>("expected");
    // A row inserted at the top of the changed sheet.
    QTest::newRow("unqualified, formula on the changed sheet") << "=A1"
                                                               << "Sheet1" << true << "=A2";
    // Without a qualifier A1 means a cell of the formula's own sheet, which did not change.
    QTest::newRow("unqualified, formula elsewhere") << "=A1"
                                                    << "Sheet1" << false << "=A1";
    QTest::newRow("qualified with the changed sheet") << "=Sheet1!A1"
                                                      << "Sheet1" << false << "=Sheet1!A2";
    // Sheet names match without regard to case, but the qualifier is written back as it was
    // spelled in the formula.
    QTest::newRow("qualifier in another case") << "=SHEET1!a1:b2"
                                               << "sheet1" << false << "=SHEET1!a2:b3";
    QTest::newRow("qualified with another sheet") << "=Sheet2!A1"
                                                  << "Sheet1" << true << "=Sheet2!A1";
    QTest::newRow("quoted name") << "='Q1 budget'!A1:A3"
                                 << "q1 BUDGET" << false << "='Q1 budget'!A2:A4";
    // The scope takes the plain name with a single quote mark, so the doubled one in the formula
    // has to be undone before comparing.
    QTest::newRow("quoted name with a doubled quote") << "='Bob''s'!B2"
                                                      << "bob's" << false << "='Bob''s'!B3";
    QTest::newRow("quoted name of another sheet") << "='Bob''s'!B2"
                                                  << "Bob" << true << "='Bob''s'!B2";
    QTest::newRow("own, changed and other sheets together") << "=A1+Sheet1!A1+Sheet2!A1"
                                                            << "Sheet1" << false << "=A1+Sheet1!A2+Sheet2!A1";
    // With no name for the changed sheet, no qualifier can match, so only unqualified references
    // are reached.
    QTest::newRow("one sheet: qualified references stay") << "=Sheet1!A1+A1"
                                                          << "" << true << "=Sheet1!A1+A2";
}

void TestRefMoves::sheetScope()
{
    QFETCH(QString, formula);
    QFETCH(QString, changedSheet);
    QFETCH(bool, formulaOnChangedSheet);
    QFETCH(QString, expected);
    QCOMPARE(RefMoves::rowsInserted(formula, 0, 1, {changedSheet, formulaOnChangedSheet}), expected);
}

void TestRefMoves::unreachedReferencesStayForEveryChange()
{
    const QString formula = QStringLiteral("=A1+$B$2+SUM(a1:c3)+Sheet2!A1+'Q1 budget'!B2:C3");
    // The change is on Sheet1 and the formula is elsewhere without naming Sheet1, so nothing may
    // be touched, although edits at index 0 would reach every one of these places on the changed
    // sheet.
    const RefMoves::SheetScope scope{QStringLiteral("Sheet1"), false};
    for (Change change : {Change::RowsInserted, Change::RowsDeleted, Change::ColumnsInserted, Change::ColumnsDeleted})
        QCOMPARE(applied(change, formula, 0, 2, scope), formula);
    QCOMPARE(RefMoves::areaMoved(formula, QRect(0, 0, 5, 5), 1, 1, scope), formula);
    // The same formula on the changed sheet: every unqualified reference is reached.
    QCOMPARE(RefMoves::areaMoved(formula, QRect(0, 0, 5, 5), 1, 1, {scope.changedSheet, true}),
             QStringLiteral("=B2+$C$3+SUM(b2:d4)+Sheet2!A1+'Q1 budget'!B2:C3"));
}

// A rename replaces the qualifier alone; the places behind it keep their spelling, case and dollar
// marks.
void TestRefMoves::sheetRenamed_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare to bare") << "=Sheet1!A1+A1"
                                  << "Sheet1"
                                  << "Data"
                                  << "=Data!A1+A1";
    QTest::newRow("old name in another case") << "=sheet1!$A$1:b2"
                                              << "SHEET1"
                                              << "Data"
                                              << "=Data!$A$1:b2";
    QTest::newRow("new name with a space is quoted") << "=Sheet1!A1"
                                                     << "Sheet1"
                                                     << "My data"
                                                     << "='My data'!A1";
    QTest::newRow("new name's quote is doubled") << "=Sheet1!A1"
                                                 << "Sheet1"
                                                 << "Bob's"
                                                 << "='Bob''s'!A1";
    // Whether quotes are needed is decided afresh from the new name, so those of the old one do
    // not carry over.
    QTest::newRow("quoted old name") << "=SUM('Q1 budget'!B2:B9)"
                                     << "q1 budget"
                                     << "Budget"
                                     << "=SUM(Budget!B2:B9)";
    // Bare, ab12 could be read as a cell, so it is quoted although it holds nothing but letters
    // and digits.
    QTest::newRow("new name reading as a reference is quoted") << "=Sheet1!A1"
                                                               << "Sheet1"
                                                               << "ab12"
                                                               << "='ab12'!A1";
    QTest::newRow("other sheets and strings stay") << "=\"Sheet1!A1\"&Sheet2!A1&Sheet1!B1"
                                                   << "Sheet1"
                                                   << "S"
                                                   << "=\"Sheet1!A1\"&Sheet2!A1&S!B1";
    QTest::newRow("a qualifier before a call is no reference") << "=Sheet1!A1(2)"
                                                               << "Sheet1"
                                                               << "S"
                                                               << "=Sheet1!A1(2)";
}

void TestRefMoves::sheetRenamed()
{
    QFETCH(QString, formula);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, expected);
    QCOMPARE(RefMoves::sheetRenamed(formula, oldName, newName), expected);
}

// The whole reference goes, qualifier included, since no sheet is left for it to point to.
// Unqualified references are untouched.
void TestRefMoves::sheetDeleted_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("qualified reference is #REF!") << "=Sheet2!A1+A1"
                                                  << "Sheet2"
                                                  << "=#REF!+A1";
    QTest::newRow("qualified range, any case") << "=SUM(sheet2!A1:b2)"
                                               << "SHEET2"
                                               << "=SUM(#REF!)";
    QTest::newRow("quoted name") << "='Sheet 2'!A1*2"
                                 << "sheet 2"
                                 << "=#REF!*2";
    // The second name starts with the deleted one. Names must be compared whole, not by their
    // beginning.
    QTest::newRow("other sheets stay") << "=Sheet3!A1+'Sheet 2x'!A1"
                                       << "Sheet 2"
                                       << "=Sheet3!A1+'Sheet 2x'!A1";
}

void TestRefMoves::sheetDeleted()
{
    QFETCH(QString, formula);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(RefMoves::sheetDeleted(formula, name), expected);
}

// A name may stand bare only if it begins with a letter or underscore, goes on with letters,
// digits or underscores, and cannot be read as a reference.
void TestRefMoves::quotedSheetName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("letters and digits") << "Budget2"
                                        << "Budget2";
    QTest::newRow("underscore first") << "_tmp"
                                      << "_tmp";
    QTest::newRow("letters outside ASCII") << QString::fromUtf8("Données") << QString::fromUtf8("Données");
    // After R2 more letters follow, so the word as a whole does not have the shape of a reference.
    QTest::newRow("digits after letters, no reference") << "R2D2"
                                                        << "R2D2";
    QTest::newRow("space") << "My data"
                           << "'My data'";
    QTest::newRow("quote doubled") << "Bob's"
                                   << "'Bob''s'";
    QTest::newRow("digit first") << "2024"
                                 << "'2024'";
    QTest::newRow("reads as a reference") << "a1"
                                          << "'a1'";
    // Up to three letters followed by digits count as a reference here, even though a column TAB
    // lies far beyond Z. Sheet1 in the next row has too many letters for that.
    QTest::newRow("reads as a reference with three letters") << "Tab1"
                                                             << "'Tab1'";
    QTest::newRow("more letters read as no reference") << "Sheet1"
                                                       << "Sheet1";
    QTest::newRow("dot") << "v1.2"
                         << "'v1.2'";
    QTest::newRow("exclamation mark") << "Hi!"
                                      << "'Hi!'";
}

// Each name is written as its table says, and what is written reads back as that sheet.
void TestRefMoves::quotedSheetName()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QCOMPARE(RefMoves::quotedSheetName(name), written);
    const QString formula = QLatin1Char('=') + written + QStringLiteral("!B2");
    // Deleting the row at index 1 removes B2. As the formula is not on the changed sheet, #REF!
    // can only appear if the written qualifier was read back as exactly this name.
    QCOMPARE(RefMoves::rowsDeleted(formula, 1, 1, {name, false}), QStringLiteral("=#REF!"));
}

void TestRefMoves::rewrittenFormulasEvaluate_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    // Written for a sheet whose first row is then deleted.
    QTest::newRow("deleted reference shows #REF!") << "=A1+A2"
                                                   << "#REF!";
    QTest::newRow("deleted reference inside a sum") << "=SUM(A2,A1)"
                                                    << "#REF!";
    QTest::newRow("#REF! caught") << "=IFERROR(A1,0)+A2"
                                  << "2";
    // The range is rewritten to A1:B1, whose cells hold 2 and 3.
    QTest::newRow("range loses the row") << "=SUM(A1:B2)"
                                         << "5";
    // ISERR is true for errors other than #N/A, so this tells the two kinds apart as well as
    // showing that there is an error.
    QTest::newRow("error kind") << "=ISERR(A1)"
                                << "TRUE";
}

void TestRefMoves::rewrittenFormulasEvaluate()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    // This is the sheet after the deletion: the 2 and 3 in row 1 stood in row 2 when the formula
    // was written. So =IFERROR(A1,0)+A2 becomes =IFERROR(#REF!,0)+A1 and gives 2.
    EngineFixture sheet({QStringList{"2", "3"}});
    QCOMPARE(sheet.engine.eval(RefMoves::rowsDeleted(formula, 0, 1)), shown);
}

// Random formulas copied by random offsets: the text must be what the pieces give when each
// reference is shifted by its structure; the tokenizer must read it so; and where nothing fell
// off the sheet, copying back gives the text it came from.
void TestRefMoves::randomShiftsAgreeWithStructureAndTokens()
{
    // The seeds are fixed, so each run checks the same formulas and a seed printed by a failure
    // can be used to build its formula again.
    constexpr quint32 kFirstSeed = 20240611;
    int fellOff = 0;
    int roundTrips = 0;
    for (quint32 seed = kFirstSeed; seed < kFirstSeed + 4000; ++seed) {
        FormulaMaker maker(seed);
        const QList<Piece> pieces = maker.make();
        const QString formula = joined(pieces);
        // Offsets come from a generator of their own with the bits of the seed inverted, so
        // drawing them does not depend on how many numbers the maker used up.
        QRandomGenerator rng(~seed);
        // bounded(17) gives 0 to 16, so each offset lies between -8 and 8, with 0 included.
        const int rows = int(rng.bounded(17)) - 8;
        const int cols = int(rng.bounded(17)) - 8;
        QString expected;
        QList<std::optional<Piece>> moved;
        // Builds the expected text from the pieces' known structure without parsing the formula,
        // which keeps it independent of the code under test.
        for (const Piece &p : pieces) {
            moved.append(shiftedPiece(p, rows, cols));
            expected += moved.last() ? moved.last()->text : QStringLiteral("#REF!");
        }
        const QString rewritten = RefMoves::shifted(formula, rows, cols);
        // The formula goes in as the last argument, so a percent sign in it cannot be taken for a
        // placeholder by a later one.
        const QString context = QStringLiteral("seed %1, (%2, %3): %4").arg(seed).arg(rows).arg(cols).arg(formula);
        QVERIFY2(rewritten == expected, qPrintable(context + QStringLiteral(" gave ") + rewritten));
        const QString mismatch = tokenMismatch(pieces, moved, rewritten);
        QVERIFY2(mismatch.isEmpty(), qPrintable(context + QStringLiteral(": ") + mismatch));
        // A #REF! no longer knows which cell it stood for, so the way back is tried only when
        // every piece survived.
        if (std::all_of(moved.cbegin(), moved.cend(), [](const std::optional<Piece> &p) { return p.has_value(); })) {
            QVERIFY2(RefMoves::shifted(rewritten, -rows, -cols) == formula, qPrintable(context));
            ++roundTrips;
        } else {
            ++fellOff;
        }
    }
    // Both outcomes must come up often, or the formulas test little.
    QVERIFY(fellOff > 400);
    QVERIFY(roundTrips > 400);
}

void TestRefMoves::randomInsertThenDeleteRestoresTheText_data()
{
    QTest::addColumn<bool>("rows");
    QTest::newRow("rows") << true;
    QTest::newRow("columns") << false;
}

// No place of the random formulas is near enough to the edge for an insert of up to five to push
// it off, so deleting what was inserted gives the text back; a reference on the changed sheet
// counts as reached, qualified or not.
void TestRefMoves::randomInsertThenDeleteRestoresTheText()
{
    QFETCH(bool, rows);
    constexpr quint32 kFirstSeed = 7100;
    const RefMoves::SheetScope scope{QStringLiteral("data_1"), true};
    int changed = 0;
    for (quint32 seed = kFirstSeed; seed < kFirstSeed + 2000; ++seed) {
        FormulaMaker maker(seed);
        const QString formula = joined(maker.make());
        QRandomGenerator rng(~seed);
        // bounded leaves out its argument, so at runs from 0 to kMaxRow + 1, or to kMaxCol + 1 for
        // columns.
        const int at = int(rng.bounded(rows ? FormulaMaker::kMaxRow + 2 : FormulaMaker::kMaxCol + 2));
        const int count = 1 + int(rng.bounded(5));
        const Change insert = rows ? Change::RowsInserted : Change::ColumnsInserted;
        const Change remove = rows ? Change::RowsDeleted : Change::ColumnsDeleted;
        const QString inserted = applied(insert, formula, at, count, scope);
        // A formula can contain a #REF! literal of its own, in any case, and for such a formula
        // this check says nothing. In the others a #REF! means an insert pushed something off the
        // sheet.
        QVERIFY2(!inserted.contains(QStringLiteral("#REF!"), Qt::CaseInsensitive)
                     || formula.contains(QStringLiteral("#REF!"), Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(inserted)));
        // Deleting the same count at the same point removes just the new, empty rows or columns,
        // to which no rewritten corner points. With two rows inserted at index 2, A3 becomes A5
        // and then A3 again.
        QVERIFY2(
            applied(remove, inserted, at, count, scope) == formula,
            qPrintable(
                QStringLiteral("seed %1, %2 at %3: %4 became %5").arg(seed).arg(count).arg(at).arg(formula, inserted)));
        // Adds 1 for each formula the insert really altered. One that was not touched passes the
        // check above without proving anything, so enough altered ones are required at the end.
        changed += inserted != formula;
    }
    QVERIFY(changed > 400);
}

// Supplies a main that runs the tests without creating an application object. The moc file is
// included below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestRefMoves)
#include "tst_refmoves.moc"
