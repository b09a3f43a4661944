// Dispatch by name, the information functions, the whole-number rule and the two flattenings.
#include "enginefixture.h"
#include "tst_fn_support.h"

#include <climits>

using namespace fnt;

namespace {
// Every name a formula can call, as the library's three families list them.
const QStringList kNames = {
    "SUM",       "AVERAGE",    "COUNT",   "COUNTA",     "COUNTBLANK", "MAX",     "MIN",         "PRODUCT",
    "MEDIAN",    "STDEV",      "VAR",     "SUMPRODUCT", "ROUND",      "ROUNDUP", "ROUNDDOWN",   "INT",
    "TRUNC",     "MOD",        "POWER",   "SQRT",       "ABS",        "SIGN",    "EXP",         "LN",
    "LOG",       "LOG10",      "CEILING", "FLOOR",      "PI",         "SUMIF",   "COUNTIF",     "AVERAGEIF",
    "SUMIFS",    "COUNTIFS",   "IF",      "IFS",        "IFERROR",    "IFNA",    "AND",         "OR",
    "XOR",       "NOT",        "TRUE",    "FALSE",      "SWITCH",     "VLOOKUP", "HLOOKUP",     "INDEX",
    "MATCH",     "ROWS",       "COLUMNS", "CHOOSE",     "NA",         "CONCAT",  "CONCATENATE", "TEXTJOIN",
    "LEFT",      "RIGHT",      "MID",     "LEN",        "UPPER",      "LOWER",   "PROPER",      "TRIM",
    "REPT",      "SUBSTITUTE", "REPLACE", "FIND",       "SEARCH",     "EXACT",   "VALUE",       "NUMBERVALUE",
    "CHAR",      "CODE",       "TEXT",    "TODAY",      "NOW",        "DATE",    "YEAR",        "MONTH",
    "DAY",       "WEEKDAY",    "DAYS",    "EDATE",      "DATEDIF",    "ISBLANK", "ISNUMBER",    "ISTEXT",
    "ISLOGICAL", "ISERROR",    "ISERR",   "ISNA",       "N"};
}

// Checks that names lead to functions and how arguments are read before a function works on them.
// Most tables call a function directly with ready values, while throughFormulas evaluates whole
// formulas on a small sheet, where the evaluator decides first what an error or a missing argument
// means. The remaining tests cover the conversion to 32-bit whole numbers and the two ways to
// flatten an argument list.
class TestFnInfo : public QObject {
    Q_OBJECT
private slots:
    void everyNameIsKnown();
    void otherNamesAreUnknown_data();
    void otherNamesAreUnknown();
    void information_data();
    void information();
    void throughFormulas_data();
    void throughFormulas();
    void wholeNumbers_data();
    void wholeNumbers();
    void flattening();
};

// Called without arguments, as the insert-function dialog writes them, every name answers
// something other than "#NAME?" and nothing reads past the empty argument list.
void TestFnInfo::everyNameIsKnown()
{
    // A function added to or removed from the list needs this number changed as well, so a name
    // cannot drop out of the test unnoticed.
    QCOMPARE(kNames.size(), 93);
    for (const QString &name : kNames) {
        // Four shapes of argument list: none at all, one empty cell, a range without rows, and
        // four NaN values that turn into INT_MIN wherever a whole number is wanted. Error results
        // are accepted as long as the name is known.
        for (const Args &args : {Args{}, Args{blank()}, Args{grid({})}, Args{num(NAN), num(NAN), num(NAN), num(NAN)}})
            QVERIFY2(call(name, args) != QLatin1String("#NAME?"), qPrintable(name));
    }
}

void TestFnInfo::otherNamesAreUnknown_data()
{
    QTest::addColumn<QString>("name");
    // Names are matched exactly as given. The same lower-case name works in throughFormulas
    // because the evaluator changes it to upper case before the call.
    QTest::newRow("lower case: the evaluator upper-cases, callFn does not") << "sum";
    QTest::newRow("a longer name") << "SUMX";
    // Together with the longer name above, this rules out a lookup that compares only the
    // beginning of a name.
    QTest::newRow("a listed name's prefix") << "CONCATENAT";
    QTest::newRow("an empty name") << "";
    QTest::newRow("a function of other products") << "VLOOKUPS";
}

void TestFnInfo::otherNamesAreUnknown()
{
    QFETCH(QString, name);
    QCOMPARE(call(name, Args{num(1)}), QStringLiteral("#NAME?"));
}

void TestFnInfo::information_data()
{
    addCallColumns();

    // Blank is a matter of kind, not of content: an empty text is still a text.
    QTest::newRow("ISBLANK of an empty cell") << "ISBLANK" << Args{blank()} << "TRUE";
    QTest::newRow("ISBLANK of an empty text") << "ISBLANK" << Args{txt("")} << "FALSE";
    QTest::newRow("ISBLANK looks at a range's top-left cell") << "ISBLANK" << Args{column({blank(), num(1)})} << "TRUE";
    // A range without rows has no top-left cell, and it reads as an empty cell.
    QTest::newRow("ISBLANK of a range without rows") << "ISBLANK" << Args{grid({})} << "TRUE";
    QTest::newRow("ISNUMBER of a number") << "ISNUMBER" << Args{num(0)} << "TRUE";
    // A text that reads as a number counts as a number, so ISNUMBER and ISTEXT give opposite
    // answers for "12". The empty text does not read as a number and stays a text.
    QTest::newRow("ISNUMBER of a numeric text") << "ISNUMBER" << Args{txt("12")} << "TRUE";
    // The test goes by the kind of the value, so NaN is still a number.
    QTest::newRow("ISNUMBER of NaN") << "ISNUMBER" << Args{num(NAN)} << "TRUE";
    QTest::newRow("ISNUMBER of TRUE") << "ISNUMBER" << Args{bln(true)} << "FALSE";
    QTest::newRow("ISNUMBER of an empty text") << "ISNUMBER" << Args{txt("")} << "FALSE";
    QTest::newRow("ISTEXT of a numeric text") << "ISTEXT" << Args{txt("12")} << "FALSE";
    QTest::newRow("ISTEXT of an empty text") << "ISTEXT" << Args{txt("")} << "TRUE";
    QTest::newRow("ISTEXT of a word") << "ISTEXT" << Args{txt("abc")} << "TRUE";
    QTest::newRow("ISTEXT of an error code") << "ISTEXT" << Args{err("#N/A")} << "FALSE";
    QTest::newRow("ISLOGICAL of FALSE") << "ISLOGICAL" << Args{bln(false)} << "TRUE";
    // The kind alone decides here: the text "TRUE" is not converted, although AND accepts such a
    // text as true.
    QTest::newRow("ISLOGICAL of the text TRUE") << "ISLOGICAL" << Args{txt("TRUE")} << "FALSE";
    QTest::newRow("ISERROR of #N/A") << "ISERROR" << Args{err("#N/A")} << "TRUE";
    QTest::newRow("ISERROR of a value") << "ISERROR" << Args{num(1)} << "FALSE";
    QTest::newRow("ISERROR of a range's error cell") << "ISERROR" << Args{column({err("#REF!")})} << "TRUE";
    // ISERR leaves out #N/A, which has ISNA as its own test. ISERROR accepts both kinds.
    QTest::newRow("ISERR of #N/A") << "ISERR" << Args{err("#N/A")} << "FALSE";
    QTest::newRow("ISERR of #DIV/0!") << "ISERR" << Args{err("#DIV/0!")} << "TRUE";
    QTest::newRow("ISNA of #N/A") << "ISNA" << Args{err("#N/A")} << "TRUE";
    QTest::newRow("ISNA of #VALUE!") << "ISNA" << Args{err("#VALUE!")} << "FALSE";
    QTest::newRow("N of TRUE") << "N" << Args{bln(true)} << "1";
    QTest::newRow("N of a numeric text") << "N" << Args{txt("12")} << "12";
    // N yields 0 for a text without a numeric reading instead of reporting an error.
    QTest::newRow("N of a word") << "N" << Args{txt("abc")} << "0";
    QTest::newRow("N of a range's top-left cell") << "N" << Args{grid({{num(4), num(5)}})} << "4";
    for (const char *name : {"ISBLANK", "ISNUMBER", "ISTEXT", "ISLOGICAL", "ISERROR", "ISERR", "ISNA", "N"})
        QTest::addRow("%s without an argument", name) << name << Args{} << "#VALUE!";
}

void TestFnInfo::information()
{
    checkCall();
}

// These rows go through the parser and the evaluator, so they show what a function receives from a
// formula and which calls are answered before it gets a say.
void TestFnInfo::throughFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a lower-case name reaches its function") << "=sum(1,2)"
                                                            << "3";
    QTest::newRow("an unknown name") << "=NOSUCH(1)"
                                     << "#NAME?";
    // The error tests receive an error as their argument. For ISBLANK and N below, the error
    // itself becomes the result of the call.
    QTest::newRow("ISERROR receives the error") << "=ISERROR(1/0)"
                                                << "TRUE";
    QTest::newRow("ISNA of NA()") << "=ISNA(NA())"
                                  << "TRUE";
    QTest::newRow("ISERR of NA()") << "=ISERR(NA())"
                                   << "FALSE";
    QTest::newRow("ISBLANK of an error is that error") << "=ISBLANK(1/0)"
                                                       << "#DIV/0!";
    QTest::newRow("N of an error is that error") << "=N(NA())"
                                                 << "#N/A";
    QTest::newRow("ISBLANK of an empty cell") << "=ISBLANK(Z9)"
                                              << "TRUE";
    // A2 holds a formula that refers to an empty cell, and its empty result stays blank and does
    // not turn into 0.
    QTest::newRow("ISBLANK of a formula that yields an empty cell") << "=ISBLANK(A2)"
                                                                    << "TRUE";
    QTest::newRow("ISNUMBER of a cell holding a number") << "=ISNUMBER(A1)"
                                                         << "TRUE";
    QTest::newRow("ISTEXT of a string literal of digits") << "=ISTEXT(\"12\")"
                                                          << "FALSE";
    // A single reference to an error cell is an error argument and ends the call. In the range of
    // the next row the same cell is skipped, and only the 5 of A1 is added.
    QTest::newRow("SUM of a reference to an error cell") << "=SUM(A3)"
                                                         << "#DIV/0!";
    QTest::newRow("SUM over a range skips the error cell") << "=SUM(A1:A3)"
                                                           << "5";
    // A1 and the error in A3 count. The empty result in A2 and the unused cell A4 do not.
    QTest::newRow("COUNTA over a range counts the error cell, not an empty result") << "=COUNTA(A1:A4)"
                                                                                    << "2";
    QTest::newRow("a call short of a required argument") << "=VLOOKUP(A1)"
                                                         << "#VALUE!";
    // This call is as short as the one above, but the error in A3 is reported before the missing
    // arguments are.
    QTest::newRow("an error argument wins over a missing one") << "=VLOOKUP(A3)"
                                                               << "#DIV/0!";
    QTest::newRow("an error test without its argument") << "=ISERROR()"
                                                        << "#VALUE!";
    // The comma makes the second argument present though empty. The call is therefore complete,
    // and the search simply finds nothing.
    QTest::newRow("an argument left empty counts as written") << "=MATCH(5,)"
                                                              << "#N/A";
}

void TestFnInfo::throughFormulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    // The cells go down column A: A1 is 5, A2 refers to the empty Z9 and A3 divides by zero. Each
    // row of the table gets a sheet of its own.
    EngineFixture sheet({{QStringLiteral("5")}, {QStringLiteral("=Z9")}, {QStringLiteral("=1/0")}});
    QCOMPARE(sheet.engine.eval(formula), shown);
}

// A whole number is the argument truncated toward zero to 32 bits; NaN and numbers beyond the
// range become INT_MIN, and positions formed from it wrap (INT_MIN - 1 is INT_MAX).
void TestFnInfo::wholeNumbers_data()
{
    addCallColumns();

    const V abc = txt("abcdef");
    // The truncated value is 0x7FFFFFFF, and CHAR keeps its low 16 bits, 0xFFFF. The expected
    // bytes are that character in UTF-8.
    QTest::newRow("just below 2^31 truncates") << "CHAR" << Args{num(2147483647.9)} << "'\xef\xbf\xbf'";
    // INT_MIN is 0x80000000, whose low 16 bits are 0. The expected text is joined from QChar(0)
    // because a zero byte in a literal would end it early.
    QTest::newRow("2^31 is out of range: INT_MIN keeps no low bits")
        << "CHAR" << Args{num(2147483648.0)} << QString("'") + QChar(0) + "'";
    QTest::newRow("the most negative whole number itself")
        << "CHAR" << Args{num(-2147483648.5)} << QString("'") + QChar(0) + "'";
    // A negative count means the whole text for LEFT and RIGHT, so a count that became INT_MIN
    // takes everything.
    QTest::newRow("NaN as a count is INT_MIN: the whole text") << "LEFT" << Args{abc, num(NAN)} << "'abcdef'";
    QTest::newRow("a huge count is INT_MIN: the whole text") << "RIGHT" << Args{abc, num(1e300)} << "'abcdef'";
    QTest::newRow("a huge negative repeat count gives nothing") << "REPT" << Args{txt("x"), num(-1e300)} << "''";
    // The conversion does not clamp: 3e9 turns into a negative count and gives an empty text, not
    // a very long one.
    QTest::newRow("a repeat count beyond 32 bits is INT_MIN: nothing") << "REPT" << Args{txt("x"), num(3e9)} << "''";
    // MID starts at the position minus 1. From INT_MIN that wraps to INT_MAX, far past the six
    // characters.
    QTest::newRow("MID from INT_MIN wraps to INT_MAX: nothing") << "MID" << Args{abc, num(-3e9), num(2)} << "''";
    // The part before the cut reaches up to INT_MAX and so is the whole text. The tail starts at
    // INT_MAX + 1, which wraps to INT_MIN, and a negative start also gives the whole text.
    QTest::newRow("REPLACE from INT_MIN: the start wraps to the end, the tail wraps negative")
        << "REPLACE" << Args{abc, num(NAN), num(1), txt("X")} << "'abcdefXabcdef'";
    // Only the tail wraps here: 1 + INT_MAX is negative and yields all of "abcdef", while the part
    // before the cut is the usual "a".
    QTest::newRow("REPLACE whose tail wraps negative keeps the whole text")
        << "REPLACE" << Args{abc, num(2), num(INT_MAX), txt("X")} << "'aXabcdef'";
    // The index is 2^32 + 1. Keeping only its low 32 bits would give 1 and pick "a", but a number
    // out of range becomes INT_MIN.
    QTest::newRow("CHOOSE with a huge index") << "CHOOSE" << Args{num(4294967297.0), txt("a")} << "#VALUE!";
    QTest::newRow("INDEX with a NaN row") << "INDEX" << Args{column({num(1), num(2)}), num(NAN)} << "#REF!";
    // The column minus 1 wraps to INT_MAX, which lies past the two columns of the table.
    QTest::newRow("VLOOKUP with a column of INT_MIN wraps past the width")
        << "VLOOKUP" << Args{num(1), grid({{num(1), num(2)}}), num(NAN)} << "#REF!";
    QTest::newRow("HLOOKUP with a row beyond 32 bits")
        << "HLOOKUP" << Args{num(1), grid({{num(1)}, {num(2)}}), num(-5e9)} << "#REF!";
    QTest::newRow("DATE with a huge month") << "DATE" << Args{num(2024), num(1e12), num(1)} << "0";
    QTest::newRow("YEAR of a serial beyond 32 bits is no date") << "YEAR" << Args{num(1e12)} << "0";
    // The digits are not cut to a whole number: 10 is scaled by 10^-0.5 to about 3.16, rounded to
    // 3 and scaled back to 9.4868. With the digits cut to 0 the result would be 10.
    QTest::newRow("ROUND keeps the digits' fraction") << "ROUND" << Args{num(10), num(-0.5)} << "9.4868329805";
}

void TestFnInfo::wholeNumbers()
{
    checkCall();
}

// One argument list goes through both flattenings, so the two results show what the numeric one
// leaves out.
void TestFnInfo::flattening()
{
    // Two rows of three cells, one of each kind, read row by row and before the arguments that
    // follow the range.
    const V range = grid({{num(1), txt("7"), bln(true)}, {blank(), err("#N/A"), txt("")}});
    const Args args{range, bln(true), txt("2"), txt("x"), blank(), num(3)};
    // Numbers and numeric texts are kept, in ranges as well as in direct arguments. Truth values,
    // empty cells, errors and other texts are dropped without a trace, so positions in this list
    // do not line up with the arguments. The extra parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    QCOMPARE(Formula::flatNums(args), (QList<double>{1, 7, 2, 3}));
    QStringList described;
    for (const V &v : Formula::flatAll(args))
        described << describe(v);
    // Nothing is dropped or converted here: six cells and five direct arguments give eleven
    // entries, and "7" is still a text.
    QCOMPARE(described,
             (QStringList{"1", "'7'", "TRUE", "(empty)", "#N/A", "''", "TRUE", "'2'", "'x'", "(empty)", "3"}));
}

QTEST_APPLESS_MAIN(TestFnInfo)
#include "tst_fn_info.moc"
