// Lookup and reference functions over constructed tables, and the folded texts a pass keeps for
// the ranges that lookups and criteria compare.
#include "formula/formula_p.h"
#include "tst_fn_support.h"

using namespace fnt;

// Calls lookup, reference and criteria functions with constructed values and compares each
// described result with a string. Each _data method declares its columns through addCallColumns
// and adds rows; Qt Test then runs the slot of the same name without the suffix once per row.
// Three of the bodies hand over to checkCall, while the fourth repeats its call with a store set
// through foldedRanges() and inspects what the calls left there. In the expected strings a quoted
// 'twenty' is a text and a bare 20 a number, so a result of the wrong kind fails too.
class TestFnLookup : public QObject {
    Q_OBJECT
private slots:
    void vlookup_data();
    void vlookup();
    void hlookupAndIndex_data();
    void hlookupAndIndex();
    void matchAndSize_data();
    void matchAndSize();
    void foldedTextsKeptWithTheRange_data();
    void foldedTextsKeptWithTheRange();
};

void TestFnLookup::vlookup_data()
{
    addCallColumns();

    // The keys ascend, which the approximate rows rely on: 25 lies between 20 and 30 and gets the
    // row of 20, 35 gets the last row, and 5 has no row at or below it.
    const V t = grid({{num(10), txt("ten")}, {num(20), txt("twenty")}, {num(30), txt("thirty")}});
    QTest::newRow("approximate finds the row below the key") << "VLOOKUP" << Args{num(25), t, num(2)} << "'twenty'";
    QTest::newRow("approximate past the last key") << "VLOOKUP" << Args{num(35), t, num(2)} << "'thirty'";
    QTest::newRow("approximate below the first key") << "VLOOKUP" << Args{num(5), t, num(2)} << "#N/A";
    QTest::newRow("TRUE is approximate") << "VLOOKUP" << Args{num(25), t, num(2), bln(true)} << "'twenty'";
    // Same key and table as the rows above, so only the mode differs: 25 is not among the keys,
    // and exact mode must not fall back to 20.
    QTest::newRow("0 in fourth place is exact") << "VLOOKUP" << Args{num(25), t, num(2), num(0)} << "#N/A";
    QTest::newRow("exact hit") << "VLOOKUP" << Args{num(20), t, num(1), bln(false)} << "20";
    QTest::newRow("column beyond the width") << "VLOOKUP" << Args{num(20), t, num(3)} << "#REF!";
    QTest::newRow("column 0") << "VLOOKUP" << Args{num(20), t, num(0)} << "#REF!";
    QTest::newRow("column below 0") << "VLOOKUP" << Args{num(20), t, num(-1)} << "#REF!";
    QTest::newRow("NaN column") << "VLOOKUP" << Args{num(20), t, num(NAN)} << "#REF!";
    // Both things are wrong here, key 5 and column 0, so the row fixes the order of the checks:
    // the failed search answers first.
    QTest::newRow("no match is #N/A before the column is checked") << "VLOOKUP" << Args{num(5), t, num(0)} << "#N/A";
    QTest::newRow("table that is no range") << "VLOOKUP" << Args{num(1), num(1), num(1)} << "#N/A";
    QTest::newRow("without a table") << "VLOOKUP" << Args{num(1)} << "#VALUE!";
    QTest::newRow("without arguments") << "VLOOKUP" << Args{} << "#VALUE!";

    const V texts = grid({{txt("Apple"), num(1)}, {txt("1"), txt("one")}, {txt("0.3"), txt("b")}});
    QTest::newRow("exact ignores case") << "VLOOKUP" << Args{txt("APPLE"), texts, num(2), bln(false)} << "1";
    QTest::newRow("exact matches a number to its text")
        << "VLOOKUP" << Args{num(1), texts, num(2), bln(false)} << "'one'";
    // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3. The row is found because the key is
    // compared by its displayed text, "0.3".
    QTest::newRow("exact compares displayed numbers")
        << "VLOOKUP" << Args{num(0.1 + 0.2), texts, num(2), bln(false)} << "'b'";

    QTest::newRow("approximate skips a text key")
        << "VLOOKUP" << Args{num(15), grid({{txt("key"), txt("h")}, {num(10), txt("a")}, {num(20), txt("b")}}), num(2)}
        << "'a'";
    // The row of 10 is not taken because the key after it, the text x, reads as 0 and so is not
    // above 15. The row of x is passed over as a text key, and 30 is too large, which leaves no
    // match.
    QTest::newRow("approximate reads the next key as a number whatever it is")
        << "VLOOKUP" << Args{num(15), grid({{num(10), txt("a")}, {txt("x"), txt("b")}, {num(30), txt("c")}}), num(2)}
        << "#N/A";
    // 10 is above 7, so the first row does not qualify; 5 is not above it and is the last key, so
    // its row is taken although the keys descend.
    QTest::newRow("approximate over an unsorted column")
        << "VLOOKUP" << Args{num(7), grid({{num(10), txt("a")}, {num(5), txt("b")}}), num(2)} << "'b'";
    QTest::newRow("returns an error cell")
        << "VLOOKUP" << Args{num(1), grid({{num(1), err("#DIV/0!")}}), num(2)} << "#DIV/0!";
    QTest::newRow("returns an empty cell") << "VLOOKUP" << Args{num(1), grid({{num(1), blank()}}), num(2)} << "(empty)";
}

void TestFnLookup::vlookup()
{
    checkCall();
}

void TestFnLookup::hlookupAndIndex_data()
{
    addCallColumns();

    const V h = grid({{txt("a"), txt("b"), txt("c")}, {num(1), num(2), num(3)}});
    QTest::newRow("HLOOKUP exact, ignoring case") << "HLOOKUP" << Args{txt("B"), h, num(2)} << "2";
    QTest::newRow("HLOOKUP stays exact with FALSE") << "HLOOKUP" << Args{txt("c"), h, num(2), bln(false)} << "3";
    // An approximate search for 25 would settle on the column of 20 and give 2. The #N/A shows
    // that the fourth argument does not switch HLOOKUP to that mode.
    QTest::newRow("HLOOKUP stays exact with TRUE")
        << "HLOOKUP" << Args{num(25), grid({{num(10), num(20), num(30)}, {num(1), num(2), num(3)}}), num(2), bln(true)}
        << "#N/A";
    QTest::newRow("HLOOKUP row beyond the height") << "HLOOKUP" << Args{txt("a"), h, num(3)} << "#REF!";
    QTest::newRow("HLOOKUP row 0") << "HLOOKUP" << Args{txt("a"), h, num(0)} << "#REF!";
    QTest::newRow("HLOOKUP without a match") << "HLOOKUP" << Args{txt("z"), h, num(1)} << "#N/A";
    QTest::newRow("HLOOKUP table that is no range") << "HLOOKUP" << Args{txt("a"), txt("a"), num(1)} << "#N/A";
    QTest::newRow("HLOOKUP without a table") << "HLOOKUP" << Args{txt("a")} << "#VALUE!";

    const V row = grid({{txt("a"), txt("b"), txt("c"), txt("d"), txt("e")}});
    QTest::newRow("INDEX one row: the index counts along") << "INDEX" << Args{row, num(3)} << "'c'";
    // With a single row the first number already picks the column, so 1 gives 'a' and the 3 after
    // it has no effect. The next row shows that the second number counts only when the first is 0.
    QTest::newRow("INDEX one row: a non-zero row wins") << "INDEX" << Args{row, num(1), num(3)} << "'a'";
    QTest::newRow("INDEX one row: row 0 takes the column") << "INDEX" << Args{row, num(0), num(3)} << "'c'";
    QTest::newRow("INDEX one row: row 0 alone is column 1") << "INDEX" << Args{row, num(0)} << "'a'";
    QTest::newRow("INDEX one row: beyond the width") << "INDEX" << Args{row, num(6)} << "#REF!";
    const V col = column({num(1), num(2), num(3), num(4), num(5)});
    QTest::newRow("INDEX one column") << "INDEX" << Args{col, num(2)} << "2";
    QTest::newRow("INDEX one column ignores the column") << "INDEX" << Args{col, num(2), num(7)} << "2";
    QTest::newRow("INDEX one column: row 0") << "INDEX" << Args{col, num(0)} << "#REF!";
    // 1e10 is beyond the range of a 32-bit int, so this covers an index that cannot simply be
    // narrowed before it is compared with the height.
    QTest::newRow("INDEX one column: huge row") << "INDEX" << Args{col, num(1e10)} << "#REF!";
    // Each cell spells its own position, row then column: 22 sits in row 2, column 2. Swapped
    // indexes therefore show up in the result.
    const V t = grid(
        {{num(11), num(12)}, {num(21), num(22)}, {num(31), num(32)}, {num(41), num(42)}, {num(51), num(52)}});
    QTest::newRow("INDEX table: row alone is column 1") << "INDEX" << Args{t, num(2)} << "21";
    QTest::newRow("INDEX table: row and column") << "INDEX" << Args{t, num(2), num(2)} << "22";
    QTest::newRow("INDEX table: row beyond") << "INDEX" << Args{t, num(6)} << "#REF!";
    QTest::newRow("INDEX table: column beyond") << "INDEX" << Args{t, num(2), num(3)} << "#REF!";
    QTest::newRow("INDEX table: row 0") << "INDEX" << Args{t, num(0), num(1)} << "#REF!";
    QTest::newRow("INDEX of no range") << "INDEX" << Args{num(5), num(1)} << "#REF!";
    QTest::newRow("INDEX without arguments") << "INDEX" << Args{} << "#VALUE!";
}

void TestFnLookup::hlookupAndIndex()
{
    checkCall();
}

void TestFnLookup::matchAndSize_data()
{
    addCallColumns();

    const V unsorted = column({num(1), num(5), num(3)});
    // The scan does not stop at 5, the first value above 4. It goes on to 3, which also qualifies,
    // and the later position 3 replaces position 1.
    QTest::newRow("MATCH 1 keeps the last value not above") << "MATCH" << Args{num(4), unsorted, num(1)} << "3";
    QTest::newRow("MATCH defaults to type 1") << "MATCH" << Args{num(4), unsorted} << "3";
    QTest::newRow("MATCH -1 keeps the last value not below") << "MATCH" << Args{num(4), unsorted, num(-1)} << "2";
    QTest::newRow("MATCH 1 without a smaller value") << "MATCH" << Args{num(0), unsorted} << "#N/A";
    QTest::newRow("MATCH 0 ignores case") << "MATCH" << Args{txt("b"), grid({{txt("a"), txt("B")}}), num(0)} << "2";
    QTest::newRow("MATCH 0 matches a number to its text")
        << "MATCH" << Args{num(1), column({txt("x"), txt("1")}), num(0)} << "2";
    QTest::newRow("MATCH 0 takes the first") << "MATCH" << Args{num(5), column({num(5), num(5)}), num(0)} << "1";
    // Unlike approximate VLOOKUP, which passes over text keys, this reads x as 0; 0 is not above
    // the key 0, so position 1 is the answer.
    QTest::newRow("MATCH 1 reads texts as 0") << "MATCH" << Args{num(0), column({txt("x"), num(3)})} << "1";
    // The value 1 is in the list, so the #N/A comes from the type and not from a failed search.
    QTest::newRow("MATCH type 2") << "MATCH" << Args{num(1), unsorted, num(2)} << "#N/A";
    QTest::newRow("MATCH over no range") << "MATCH" << Args{num(1), num(1), num(0)} << "#N/A";
    QTest::newRow("MATCH without a list") << "MATCH" << Args{num(1)} << "#VALUE!";

    const V t = grid(
        {{num(1), num(2), num(3)}, {num(1), num(2), num(3)}, {num(1), num(2), num(3)}, {num(1), num(2), num(3)}});
    QTest::newRow("ROWS of a range") << "ROWS" << Args{t} << "4";
    QTest::newRow("COLUMNS of a range") << "COLUMNS" << Args{t} << "3";
    QTest::newRow("ROWS of a number") << "ROWS" << Args{num(5)} << "1";
    QTest::newRow("COLUMNS of a text") << "COLUMNS" << Args{txt("a")} << "1";
    // The payload pointer is valid and only its list is empty. With no first row to measure,
    // COLUMNS still answers 1 while ROWS counts 0.
    const V rowless = V::makeRange(std::make_shared<QList<QList<V>>>());
    QTest::newRow("ROWS of a range without rows") << "ROWS" << Args{rowless} << "0";
    QTest::newRow("COLUMNS of a range without rows") << "COLUMNS" << Args{rowless} << "1";
    QTest::newRow("ROWS without arguments") << "ROWS" << Args{} << "#VALUE!";
    QTest::newRow("COLUMNS without arguments") << "COLUMNS" << Args{} << "#VALUE!";
}

void TestFnLookup::matchAndSize()
{
    checkCall();
}

// Each row must lead to exactly one range being compared, because the body expects a single entry
// in the store. SUMIF passes two ranges, but only the one tested against the criterion may get an
// entry.
void TestFnLookup::foldedTextsKeptWithTheRange_data()
{
    addCallColumns();
    // Rows of unequal length, so a cell's place in the range is not row times width.
    const V ragged = grid({{num(1), txt("One")}, {txt("TWO")}, {num(3), txt("x"), txt("y")}});
    // Flattened, the cells are 1, One, TWO, 3, x, y, so TWO is at position 3. Counting a full
    // width of 3 for the first row would put it at 4.
    QTest::newRow("MATCH finds a text in a short row") << "MATCH" << Args{txt("two"), ragged, num(0)} << "3";
    QTest::newRow("MATCH finds a number's text after it") << "MATCH" << Args{txt("3"), ragged, num(0)} << "4";
    QTest::newRow("MATCH finds the last cell") << "MATCH" << Args{txt("Y"), ragged, num(0)} << "6";
    QTest::newRow("VLOOKUP compares first cells only")
        << "VLOOKUP" << Args{txt("x"), ragged, num(1), bln(false)} << "#N/A";
    // The second row has no cells, so its key reads as empty and matches the empty text. Column 1
    // then lies beyond that row's width, hence #REF!; skipping the row would reach the third one
    // and give (empty).
    QTest::newRow("VLOOKUP reads a row without cells as empty")
        << "VLOOKUP" << Args{txt(""), grid({{num(1), txt("a")}, {}, {blank(), txt("b")}}), num(1), bln(false)}
        << "#REF!";
    QTest::newRow("HLOOKUP compares the first row") << "HLOOKUP" << Args{txt("ONE"), ragged, num(3)} << "'x'";
    QTest::newRow("COUNTIF folds every cell") << "COUNTIF" << Args{ragged, txt("two")} << "1";
    // The criterion matches positions 1 and 3 of the first range, so the sum takes 1 and 4 from
    // the other range and leaves out 2.
    QTest::newRow("SUMIF adds where the folded cell matches")
        << "SUMIF" << Args{column({txt("A"), txt("b"), txt("a")}), txt("a"), column({num(1), num(2), num(4)})} << "5";
}

// Without a pass a call folds what it compares for itself; inside one, the range's folded texts are
// kept with it and serve the next call on the same range, with the same results.
void TestFnLookup::foldedTextsKeptWithTheRange()
{
    QFETCH(QString, name);
    QFETCH(Args, args);
    QFETCH(QString, expected);
    // This call has to come before the store is installed, so that it gives the result without one
    // to hold the later two against.
    QCOMPARE(call(name, args), expected);

    // A failing QCOMPARE returns from the function at once, so the pointer is cleared in a
    // destructor. Otherwise foldedRanges() would still point at this dead local object when the
    // next row runs.
    struct Lent {
        FoldedRanges store;
        Lent() { foldedRanges() = &store; }
        ~Lent() { foldedRanges() = nullptr; }
    } lent;
    QCOMPARE(call(name, args), expected);
    QCOMPARE(call(name, args), expected);
    // One entry for the compared range, however many calls read it, holding the cells' folded texts.
    QCOMPARE(lent.store.entries.size(), size_t(1));
    // Entries are keyed by the address of the range's payload, not by its contents. Taking the
    // first entry is valid because the size check above has already returned if there was none.
    const auto &[payload, entry] = *lent.store.entries.cbegin();
    const V *range = nullptr;
    for (const V &arg : std::as_const(args)) {
        if (arg.kind == V::Range && arg.range.get() == payload)
            range = &arg;
    }
    // Guards the dereference below: the pointer stays null if the entry's key belongs to none of
    // the arguments.
    QVERIFY(range);
    const QList<V> cells = Formula::flatRange(*range);
    QCOMPARE(entry.texts.size(), size_t(cells.size()));
    int made = 0;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        // A slot may stay unmade when no call needed its cell, as VLOOKUP compares only first
        // cells, so its text is not checked.
        if (!entry.made[size_t(k)])
            continue;
        ++made;
        QCOMPARE(entry.texts[size_t(k)], Formula::toStr(cells[k]).toLower());
    }
    // Without this an entry with no made slot would pass, since the loop would have compared
    // nothing.
    QVERIFY(made > 0);
}

QTEST_APPLESS_MAIN(TestFnLookup)
#include "tst_fn_lookup.moc"
