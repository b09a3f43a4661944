// Text functions and the TEXT formatter, including the bound on the length of text results.
#include "tst_fn_support.h"

using namespace fnt;

// Exercises text functions and the TEXT formatter in two ways. Three pairs of slots compare the
// whole described result through checkCall, where the single quotes make empty results and stray
// spaces visible. The longResults pair declares its own columns and checks only kind and length,
// because its results run to millions of units. Positions in the arguments count from 1, and many
// rows settle what happens to starts and counts that are zero, negative, NaN or too large, which
// differs from function to function.
class TestFnText : public QObject {
    Q_OBJECT
private slots:
    void joinsAndSlices_data();
    void joinsAndSlices();
    void editsAndSearches_data();
    void editsAndSearches();
    void textFormats_data();
    void textFormats();
    void longResults_data();
    void longResults();
};

void TestFnText::joinsAndSlices_data()
{
    addCallColumns();

    QTest::newRow("CONCAT writes numbers and truth values as shown")
        << "CONCAT" << Args{txt("a"), txt("b"), num(1.5), bln(true)} << "'ab1.5TRUE'";
    QTest::newRow("CONCAT over a range skips empty cells and writes error codes")
        << "CONCATENATE" << Args{column({txt("x"), blank(), err("#N/A")})} << "'x#N/A'";
    // The blank in the middle tells the two modes apart: skipped, it leaves one delimiter between
    // x and y; kept, it stands as an empty text between two.
    const V xy = column({txt("x"), blank(), txt("y")});
    QTest::newRow("TEXTJOIN skipping empty texts") << "TEXTJOIN" << Args{txt(", "), bln(true), xy} << "'x, y'";
    QTest::newRow("TEXTJOIN keeping empty texts") << "TEXTJOIN" << Args{txt(", "), bln(false), xy} << "'x, , y'";
    // The number 1 is the second argument, so it is read as the flag to skip empty texts and is
    // not joined. Only a and 2 remain.
    QTest::newRow("TEXTJOIN over single values")
        << "TEXTJOIN" << Args{txt("-"), num(1), txt("a"), txt(""), num(2)} << "'a-2'";
    QTest::newRow("LEFT 0") << "LEFT" << Args{txt("abc"), num(0)} << "''";
    QTest::newRow("LEFT negative") << "LEFT" << Args{txt("abc"), num(-1)} << "'abc'";
    QTest::newRow("LEFT beyond the length") << "LEFT" << Args{txt("abc"), num(5)} << "'abc'";
    QTest::newRow("LEFT defaults to 1") << "LEFT" << Args{txt("abc")} << "'a'";
    QTest::newRow("LEFT with a huge count") << "LEFT" << Args{txt("abc"), num(3e9)} << "'abc'";
    QTest::newRow("LEFT of a number's text") << "LEFT" << Args{num(1234.5), num(2)} << "'12'";
    QTest::newRow("RIGHT 2") << "RIGHT" << Args{txt("abc"), num(2)} << "'bc'";
    QTest::newRow("RIGHT 0") << "RIGHT" << Args{txt("abc"), num(0)} << "''";
    QTest::newRow("RIGHT negative") << "RIGHT" << Args{txt("abc"), num(-1)} << "'abc'";
    QTest::newRow("RIGHT defaults to 1") << "RIGHT" << Args{txt("abc")} << "'c'";
    QTest::newRow("MID") << "MID" << Args{txt("abcdef"), num(2), num(3)} << "'bcd'";
    // A negative count takes everything from the start on, as it does for LEFT and RIGHT, while a
    // count left out further down gives an empty text.
    QTest::newRow("MID with a negative count") << "MID" << Args{txt("abcdef"), num(2), num(-1)} << "'bcdef'";
    QTest::newRow("MID reaching past the end") << "MID" << Args{txt("abcdef"), num(5), num(10)} << "'ef'";
    QTest::newRow("MID from 0") << "MID" << Args{txt("abcdef"), num(0), num(1)} << "''";
    QTest::newRow("MID from beyond the end") << "MID" << Args{txt("abcdef"), num(7), num(1)} << "''";
    QTest::newRow("MID without a count") << "MID" << Args{txt("abcdef"), num(2)} << "''";
    QTest::newRow("MID from NaN wraps to the largest start") << "MID" << Args{txt("abcdef"), num(NAN), num(2)} << "''";
    QTest::newRow("MID with a huge count takes the rest")
        << "MID" << Args{txt("abcdef"), num(2), num(3e9)} << "'bcdef'";
    QTest::newRow("LEN counts UTF-16 units") << "LEN" << Args{txt(QString::fromUtf8("h\u00e9\U0001F600"))} << "4";
    QTest::newRow("LEN of nothing") << "LEN" << Args{} << "0";
    // Upper-casing the sharp s gives SS, so the result is one unit longer than the argument and
    // cannot be made unit by unit in place.
    QTest::newRow("UPPER") << "UPPER" << Args{txt(QString::fromUtf8("stra\u00dfe"))} << QString::fromUtf8("'STRASSE'");
    QTest::newRow("LOWER") << "LOWER" << Args{txt("AbC")} << "'abc'";
    // The underscore belongs to a word and the hyphen ends one, so foo gets a capital and bar does
    // not.
    QTest::newRow("PROPER words of word characters")
        << "PROPER" << Args{txt("hello wORLD-foo_bar")} << "'Hello World-Foo_bar'";
    QTest::newRow("PROPER: only ASCII letters make words")
        << "PROPER" << Args{txt(QString::fromUtf8("\u00e9LAN 2ND"))} << QString::fromUtf8("'\u00e9Lan 2nd'");
    QTest::newRow("TRIM") << "TRIM" << Args{txt("  a \t  b   c  ")} << "'a b c'";
}

void TestFnText::joinsAndSlices()
{
    checkCall();
}

void TestFnText::editsAndSearches_data()
{
    addCallColumns();

    QTest::newRow("REPT") << "REPT" << Args{txt("ab"), num(3)} << "'ababab'";
    QTest::newRow("REPT negative") << "REPT" << Args{txt("ab"), num(-1)} << "''";
    QTest::newRow("REPT of an empty text many times") << "REPT" << Args{txt(""), num(2e9)} << "''";
    QTest::newRow("SUBSTITUTE every occurrence")
        << "SUBSTITUTE" << Args{txt("banana"), txt("a"), txt("o")} << "'bonono'";
    QTest::newRow("SUBSTITUTE with an empty old text")
        << "SUBSTITUTE" << Args{txt("banana"), txt(""), txt("o")} << "'banana'";
    QTest::newRow("SUBSTITUTE respects case") << "SUBSTITUTE" << Args{txt("banana"), txt("A"), txt("o")} << "'banana'";
    QTest::newRow("SUBSTITUTE ignores an occurrence number")
        << "SUBSTITUTE" << Args{txt("banana"), txt("a"), txt("o"), num(2)} << "'bonono'";
    // The search goes on after the replaced pair, so the third a finds no partner and stays.
    QTest::newRow("SUBSTITUTE without overlap") << "SUBSTITUTE" << Args{txt("aaa"), txt("aa"), txt("b")} << "'ba'";
    QTest::newRow("REPLACE") << "REPLACE" << Args{txt("abcdef"), num(3), num(2), txt("X")} << "'abXef'";
    QTest::newRow("REPLACE from beyond the end")
        << "REPLACE" << Args{txt("abcdef"), num(10), num(1), txt("X")} << "'abcdefX'";
    QTest::newRow("REPLACE from 0 starts at the front")
        << "REPLACE" << Args{txt("abc"), num(0), num(1), txt("X")} << "'Xbc'";
    // The tail would begin at index 2 - 5 = -3, and a negative tail start yields the whole text.
    // The result is therefore ab, X and all of abcdef again.
    QTest::newRow("REPLACE with a negative tail keeps the whole text")
        << "REPLACE" << Args{txt("abcdef"), num(3), num(-5), txt("X")} << "'abXabcdef'";
    // 2 + 2147483647 passes the largest 32-bit int and wraps to a negative tail start, so the
    // result equals that of the row above.
    QTest::newRow("REPLACE with a count that wraps the tail negative")
        << "REPLACE" << Args{txt("abcdef"), num(3), num(2147483647), txt("X")} << "'abXabcdef'";
    QTest::newRow("FIND") << "FIND" << Args{txt("b"), txt("abcb")} << "2";
    QTest::newRow("FIND from a start") << "FIND" << Args{txt("b"), txt("abcb"), num(3)} << "4";
    QTest::newRow("FIND respects case") << "FIND" << Args{txt("B"), txt("abcb")} << "#VALUE!";
    QTest::newRow("SEARCH ignores case") << "SEARCH" << Args{txt("B"), txt("abcb")} << "2";
    QTest::newRow("SEARCH has no wildcards") << "SEARCH" << Args{txt("a*"), txt("abc")} << "#VALUE!";
    QTest::newRow("FIND an empty needle") << "FIND" << Args{txt(""), txt("abc")} << "1";
    QTest::newRow("FIND an empty needle at the end") << "FIND" << Args{txt(""), txt("abc"), num(4)} << "4";
    // Start 0 becomes index -1, which QString::indexOf reads as the last character, so the b at
    // position 2 is missed and the one at 4 is found.
    QTest::newRow("FIND from 0 searches from the last character")
        << "FIND" << Args{txt("b"), txt("abcb"), num(0)} << "4";
    // Start -1 becomes index -2, the b of abc; searching forward from there finds c at position 3.
    QTest::newRow("FIND from a negative start counts back from the end")
        << "FIND" << Args{txt("c"), txt("abc"), num(-1)} << "3";
    // Start -4 becomes index -5, which lies before the text even when counted from its end. The
    // search is not moved up to the front, where ab would match at 1.
    QTest::newRow("FIND from before the first character finds nothing")
        << "FIND" << Args{txt("ab"), txt("abc"), num(-4)} << "#VALUE!";
    QTest::newRow("FIND an empty needle from before the first character")
        << "FIND" << Args{txt(""), txt("abc"), num(-9)} << "#VALUE!";
    // Lower-casing U+0130 gives an i and a combining dot, two units for one, so a moves from
    // position 2 to 3.
    QTest::newRow("SEARCH counts in the lower-cased text")
        << "SEARCH" << Args{txt("a"), txt(QString::fromUtf8("\u0130a"))} << "3";
    // Case folding would turn the long s U+017F into s and find it at 1; lower-casing leaves it as
    // it is. Switching to a case-insensitive search would change this result.
    QTest::newRow("SEARCH compares lower-cased texts, not folded ones")
        << "SEARCH" << Args{txt("s"), txt(QString::fromUtf8("\u017F"))} << "#VALUE!";
    QTest::newRow("FIND from NaN finds nothing") << "FIND" << Args{txt("b"), txt("abcb"), num(NAN)} << "#VALUE!";
    QTest::newRow("EXACT respects case") << "EXACT" << Args{txt("Abc"), txt("abc")} << "FALSE";
    QTest::newRow("EXACT compares texts of numbers") << "EXACT" << Args{num(1), txt("1")} << "TRUE";
    QTest::newRow("VALUE of a numeric text") << "VALUE" << Args{txt("12.5")} << "12.5";
    QTest::newRow("VALUE of a word") << "VALUE" << Args{txt("abc")} << "0";
    QTest::newRow("VALUE of TRUE") << "VALUE" << Args{bln(true)} << "1";
    QTest::newRow("NUMBERVALUE trims spaces") << "NUMBERVALUE" << Args{txt(" 7 ")} << "7";
    QTest::newRow("CHAR") << "CHAR" << Args{num(65)} << "'A'";
    // 65 + 65536 is 65601, whose low 16 bits are 65 again.
    QTest::newRow("CHAR keeps the low 16 bits") << "CHAR" << Args{num(65 + 65536)} << "'A'";
    QTest::newRow("CODE") << "CODE" << Args{txt("Abc")} << "65";
    QTest::newRow("CODE of an empty text") << "CODE" << Args{txt("")} << "#VALUE!";
    QTest::newRow("CODE without an argument") << "CODE" << Args{} << "#VALUE!";
}

void TestFnText::editsAndSearches()
{
    checkCall();
}

void TestFnText::textFormats_data()
{
    addCallColumns();

    QTest::newRow("percent") << "TEXT" << Args{num(0.256), txt("0%")} << "'26%'";
    QTest::newRow("percent with decimals") << "TEXT" << Args{num(0.256), txt("0.0%")} << "'25.6%'";
    QTest::newRow("percent alone") << "TEXT" << Args{num(0.5), txt("%")} << "'50%'";
    // The pattern has both a comma and decimals, and the decimals decide: the value is rounded to
    // two places and no separators are written.
    QTest::newRow("decimals without separators") << "TEXT" << Args{num(1234.567), txt("#,##0.00")} << "'1234.57'";
    // The # after the point counts like a 0, so it is a fixed second decimal and not an optional
    // one.
    QTest::newRow("decimals counted from 0 and #") << "TEXT" << Args{num(2), txt("0.0#")} << "'2.00'";
    QTest::newRow("decimals come before thousands") << "TEXT" << Args{num(1234.567), txt("#,##0.0")} << "'1234.6'";
    QTest::newRow("thousands truncate") << "TEXT" << Args{num(1234.567), txt("#,##0")} << "'1234'";
    QTest::newRow("thousands truncate toward zero") << "TEXT" << Args{num(-2.7), txt("#,##0")} << "'-2'";
    // The expected text is the smallest signed 64-bit integer. C++ leaves the conversion of NaN to
    // an integer undefined, so a plain cast does not guarantee it on every platform.
    QTest::newRow("thousands of NaN") << "TEXT" << Args{num(NAN), txt("#,##0")} << "'-9223372036854775808'";
    // The comma alone selects the thousands format, even between day and month letters, so the
    // serial is written as a number.
    QTest::newRow("thousands come before dates") << "TEXT" << Args{num(2), txt("dd,mm")} << "'2'";
    QTest::newRow("0 leaves the value's text") << "TEXT" << Args{num(1234.567), txt("0")} << "'1234.567'";
    // Serials count days from 1899-12-30, so 2 is the first of January 1900.
    QTest::newRow("date") << "TEXT" << Args{num(2), txt("yyyy-mm-dd")} << "'1900-01-01'";
    QTest::newRow("date in upper case") << "TEXT" << Args{num(2), txt("DD/MM/YYYY")} << "'01/01/1900'";
    QTest::newRow("single letters stay") << "TEXT" << Args{num(2), txt("d/m/yyyy")} << "'d/m/1900'";
    QTest::newRow("mm is always the month") << "TEXT" << Args{num(45351), txt("hh:mm")} << "'hh:02'";
    // 366.5 rounds to 367, which is 1901-01-01; cutting off the fraction would give 1900-12-31.
    QTest::newRow("date rounds the serial") << "TEXT" << Args{num(366.5), txt("yyyy-mm-dd")} << "'1901-01-01'";
    QTest::newRow("empty format leaves a text") << "TEXT" << Args{txt("abc"), txt("")} << "'abc'";
    QTest::newRow("General leaves TRUE") << "TEXT" << Args{bln(true), txt("General")} << "'TRUE'";
    QTest::newRow("decimals read TRUE as 1") << "TEXT" << Args{bln(true), txt("0.00")} << "'1.00'";
    QTest::newRow("decimals read a word as 0") << "TEXT" << Args{txt("abc"), txt("0.0")} << "'0.0'";
}

void TestFnText::textFormats()
{
    checkCall();
}

// Results are bounded at 4,000,000 UTF-16 units: up to it they are built, beyond it the call
// answers #VALUE! without building anything.
void TestFnText::longResults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Args>("args");
    // Only the length is stated, since a literal of up to four million units would be unusable as
    // an expected text.
    QTest::addColumn<int>("length"); // -1: the call answers #VALUE!

    const V million = txt(QString(1'000'000, QLatin1Char('x')));
    const V twoMillion = txt(QString(2'000'000, QLatin1Char('x')));
    // 2 * 2,000,000 meets the bound exactly and is allowed; one more repetition in the next row
    // exceeds it by two units.
    QTest::newRow("REPT up to the bound") << "REPT" << Args{txt("ab"), num(2'000'000)} << 4'000'000;
    QTest::newRow("REPT past the bound") << "REPT" << Args{txt("ab"), num(2'000'001)} << -1;
    QTest::newRow("REPT a billion times") << "REPT" << Args{txt("x"), num(2147483647)} << -1;
    QTest::newRow("CONCAT up to the bound") << "CONCAT" << Args{twoMillion, twoMillion} << 4'000'000;
    QTest::newRow("CONCAT past the bound") << "CONCAT" << Args{twoMillion, twoMillion, txt("x")} << -1;
    QTest::newRow("CONCAT over a range past the bound")
        << "CONCAT" << Args{column({twoMillion, million, million, million})} << -1;
    // Here the delimiter is the long text: three cells need two of them, so 4,000,000 units plus
    // three letters pass the bound.
    QTest::newRow("TEXTJOIN counts delimiters")
        << "TEXTJOIN" << Args{twoMillion, bln(false), column({txt("a"), txt("b"), txt("c")})} << -1;
    // Six empty cells still have five delimiters between them, 5,000,000 units in all, so counting
    // the cell texts alone would miss it.
    QTest::newRow("TEXTJOIN of empty cells counts delimiters")
        << "TEXTJOIN" << Args{million, bln(false), column({blank(), blank(), blank(), blank(), blank(), blank()})}
        << -1;
    // Both texts are short, but 1000 occurrences of 5000 units each make 5,000,000.
    QTest::newRow("SUBSTITUTE that multiplies a text")
        << "SUBSTITUTE" << Args{txt(QString(1000, QLatin1Char('a'))), txt("a"), txt(QString(5000, QLatin1Char('b')))}
        << -1;
    QTest::newRow("SUBSTITUTE that shrinks a long text")
        << "SUBSTITUTE" << Args{twoMillion, txt("xx"), txt("y")} << 1'000'000;
    QTest::newRow("REPLACE up to the bound") << "REPLACE" << Args{twoMillion, num(1), num(0), twoMillion} << 4'000'000;
    QTest::newRow("REPLACE past the bound")
        << "REPLACE" << Args{twoMillion, num(1), num(0), txt(QString(2'000'001, QLatin1Char('y')))} << -1;
    // The result would have only 2,000,002 units, well within the bound on results, so the refusal
    // depends on the length of the format.
    QTest::newRow("TEXT with a format too long to follow")
        << "TEXT" << Args{num(1), txt(QLatin1String("0.") + QString(2'000'000, QLatin1Char('0')))} << -1;
    QTest::newRow("TEXT with many decimals within the bound")
        << "TEXT" << Args{num(1), txt(QLatin1String("0.") + QString(1'000'000, QLatin1Char('0')))} << 1'000'002;
}

void TestFnText::longResults()
{
    QFETCH(QString, name);
    QFETCH(Args, args);
    QFETCH(int, length);
    const V result = Formula::callFn(name, args);
    if (length < 0) {
        QCOMPARE(describe(result), QStringLiteral("#VALUE!"));
    } else {
        // The kind is compared before the length, so an unexpected error value is reported as such
        // and not as a wrong size.
        QCOMPARE(result.kind, int(V::Str));
        QCOMPARE(result.text.size(), length);
    }
}

QTEST_APPLESS_MAIN(TestFnText)
#include "tst_fn_text.moc"
