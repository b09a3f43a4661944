// Aggregates and math functions, called directly with constructed arguments.
#include "tst_fn_support.h"

using namespace fnt;

// Checks aggregates and scalar math functions as rows of name, arguments and expected text, which
// checkCall runs one at a time. Results are compared as describe writes them, so numbers need to
// agree only as far as they are displayed, and nan or inf stays distinct from an error code. Many
// rows come in pairs that set one rule against its neighbour, such as a value given directly and
// the same kind of value inside a range.
class TestFnMath : public QObject {
    Q_OBJECT
private slots:
    void aggregates_data();
    void aggregates();
    void math_data();
    void math();
};

void TestFnMath::aggregates_data()
{
    addCallColumns();

    // One cell of each kind: a truth value, a text, an empty cell and a number. COUNT takes only
    // the 5, COUNTA the three that are not empty, and COUNTBLANK adds the separate blank argument
    // to the one in here.
    const V mixed = column({bln(true), txt("x"), blank(), num(5)});
    QTest::newRow("SUM drops a truth value argument") << "SUM" << Args{bln(true), num(2)} << "2";
    QTest::newRow("SUM reads a numeric text argument") << "SUM" << Args{txt("3"), num(2)} << "5";
    QTest::newRow("SUM over a range keeps numbers and numeric texts")
        << "SUM" << Args{column({num(1), txt("7"), bln(true), blank()})} << "8";
    QTest::newRow("SUM skips an error cell") << "SUM" << Args{column({num(1), err("#DIV/0!"), num(2)})} << "3";
    QTest::newRow("SUM skips an empty text") << "SUM" << Args{txt(""), num(4)} << "4";
    QTest::newRow("SUM of nothing") << "SUM" << Args{} << "0";
    // The divisor is the count of numbers, not of cells: 9 / 3 is 3, where counting x as well
    // would give 2.25.
    QTest::newRow("AVERAGE over numbers only")
        << "AVERAGE" << Args{grid({{num(1), num(2)}, {num(6), txt("x")}})} << "3";
    QTest::newRow("AVERAGE without numbers") << "AVERAGE" << Args{column({txt("x"), blank()})} << "#DIV/0!";
    QTest::newRow("COUNT counts numbers only") << "COUNT" << Args{mixed} << "1";
    QTest::newRow("COUNTA counts all but empty cells") << "COUNTA" << Args{mixed} << "3";
    QTest::newRow("COUNTA counts errors and empty texts")
        << "COUNTA" << Args{column({err("#N/A"), txt(""), blank()})} << "2";
    QTest::newRow("COUNTBLANK counts empty cells") << "COUNTBLANK" << Args{mixed, blank()} << "2";
    QTest::newRow("MAX of negative numbers") << "MAX" << Args{num(-3), num(-1), num(-2)} << "-1";
    QTest::newRow("MIN of positive numbers") << "MIN" << Args{num(3), num(1), num(2)} << "1";
    QTest::newRow("MAX without numbers") << "MAX" << Args{txt("x")} << "0";
    QTest::newRow("MIN without numbers") << "MIN" << Args{} << "0";
    QTest::newRow("PRODUCT") << "PRODUCT" << Args{num(2), column({num(3), num(4)})} << "24";
    QTest::newRow("PRODUCT without numbers") << "PRODUCT" << Args{blank()} << "1";
    QTest::newRow("MEDIAN of an even count") << "MEDIAN" << Args{num(1), num(2), num(3), num(10)} << "2.5";
    QTest::newRow("MEDIAN sorts first") << "MEDIAN" << Args{num(3), num(1), num(2)} << "2";
    // NaN compares false with every number, so a plain less-than is no valid order for sorting
    // once one is present. Placed last it gives 1, 2, NaN, with 2 in the middle.
    QTest::newRow("MEDIAN puts NaN last") << "MEDIAN" << Args{num(NAN), num(2), num(1)} << "2";
    QTest::newRow("MEDIAN without numbers") << "MEDIAN" << Args{} << "0";
    // The mean is 3 and the squared deviations add up to 2, divided by n - 1 = 1. Dividing by n
    // would give 1. With a single number n - 1 is 0, hence the #DIV/0! below.
    QTest::newRow("VAR is the sample variance") << "VAR" << Args{num(2), num(4)} << "2";
    QTest::newRow("STDEV is its square root") << "STDEV" << Args{num(2), num(4)} << "1.4142135624";
    QTest::newRow("STDEV of one number") << "STDEV" << Args{num(5)} << "#DIV/0!";
    QTest::newRow("VAR of no numbers") << "VAR" << Args{txt("a")} << "#DIV/0!";
    // 1 * 4 + 2 * 5 is 14; the 3 has no partner and adds nothing.
    QTest::newRow("SUMPRODUCT of unequal ranges adds the common positions")
        << "SUMPRODUCT" << Args{column({num(1), num(2), num(3)}), column({num(4), num(5)})} << "14";
    QTest::newRow("SUMPRODUCT with a number uses only the first position")
        << "SUMPRODUCT" << Args{column({num(3), num(4), num(5)}), num(2)} << "6";
    // The products are 2, 1, 0 and 0. TRUE counts as 1 here although SUM drops it, and the error
    // cell reads as 0 instead of becoming the result.
    QTest::newRow("SUMPRODUCT reads texts, truth values and errors as numbers")
        << "SUMPRODUCT"
        << Args{column({txt("2"), bln(true), err("#N/A"), txt("x")}), column({num(1), num(1), num(1), num(1)})} << "3";
    QTest::newRow("SUMPRODUCT of nothing") << "SUMPRODUCT" << Args{} << "0";
}

void TestFnMath::aggregates()
{
    checkCall();
}

void TestFnMath::math_data()
{
    addCallColumns();

    QTest::newRow("ROUND half away from zero") << "ROUND" << Args{num(2.5)} << "3";
    QTest::newRow("ROUND negative half") << "ROUND" << Args{num(-2.5)} << "-3";
    QTest::newRow("ROUND to hundreds") << "ROUND" << Args{num(1234.5), num(-2)} << "1200";
    // The double nearest to 1.005 lies slightly below it, so scaling by 100 gives just under 100.5
    // and rounds to 100.
    QTest::newRow("ROUND of a binary near-half") << "ROUND" << Args{num(1.005), num(2)} << "1";
    // The digits are not cut to a whole number: the scale is 10 to the power 0.5, about 3.1623,
    // which rounds to 3, and 3 / 3.1623 is about 0.94868.
    QTest::newRow("ROUND keeps fractional digits") << "ROUND" << Args{num(1), num(0.5)} << "0.9486832981";
    QTest::newRow("ROUND without arguments") << "ROUND" << Args{} << "0";
    QTest::newRow("ROUNDUP away from zero") << "ROUNDUP" << Args{num(-2.1), num(0)} << "-3";
    QTest::newRow("ROUNDUP to tenths") << "ROUNDUP" << Args{num(2.01), num(1)} << "2.1";
    QTest::newRow("ROUNDDOWN toward zero") << "ROUNDDOWN" << Args{num(-2.9)} << "-2";
    QTest::newRow("INT toward minus infinity") << "INT" << Args{num(-2.1)} << "-3";
    QTest::newRow("TRUNC toward zero") << "TRUNC" << Args{num(-2.9)} << "-2";
    QTest::newRow("TRUNC to hundredths") << "TRUNC" << Args{num(3.789), num(2)} << "3.78";
    // The quotient is rounded down: -7 / 3 becomes -3, and -7 + 9 leaves 2. C++ fmod would give
    // -1, with the sign of the dividend.
    QTest::newRow("MOD takes the divisor's sign") << "MOD" << Args{num(-7), num(3)} << "2";
    QTest::newRow("MOD with a negative divisor") << "MOD" << Args{num(7), num(-3)} << "-2";
    QTest::newRow("MOD by zero") << "MOD" << Args{num(5), num(0)} << "#DIV/0!";
    QTest::newRow("MOD with the divisor missing") << "MOD" << Args{num(5)} << "#DIV/0!";
    QTest::newRow("POWER") << "POWER" << Args{num(2), num(10)} << "1024";
    // A NaN from the computation is passed on as a number here and for LN below, whereas SQRT of a
    // negative number answers #NUM!.
    QTest::newRow("POWER of a negative base to a fraction") << "POWER" << Args{num(-8), num(1.0 / 3)} << "nan";
    QTest::newRow("SQRT") << "SQRT" << Args{txt("16")} << "4";
    QTest::newRow("SQRT of a negative number") << "SQRT" << Args{num(-1)} << "#NUM!";
    QTest::newRow("ABS of a range reads its top-left cell") << "ABS" << Args{grid({{num(-4), num(9)}})} << "4";
    QTest::newRow("ABS of a non-numeric text") << "ABS" << Args{txt("abc")} << "0";
    QTest::newRow("SIGN negative") << "SIGN" << Args{num(-0.5)} << "-1";
    QTest::newRow("SIGN zero") << "SIGN" << Args{num(0)} << "0";
    QTest::newRow("EXP") << "EXP" << Args{num(1)} << "2.7182818285";
    QTest::newRow("LN of 0") << "LN" << Args{num(0)} << "-inf";
    QTest::newRow("LN of a negative number") << "LN" << Args{num(-1)} << "nan";
    QTest::newRow("LOG with a base") << "LOG" << Args{num(8), num(2)} << "3";
    QTest::newRow("LOG alone is base 10") << "LOG" << Args{num(100)} << "2";
    // The logarithm of base 1 is 0, and dividing by it gives infinity, not an error.
    QTest::newRow("LOG with base 1") << "LOG" << Args{num(10), num(1)} << "inf";
    QTest::newRow("LOG10") << "LOG10" << Args{num(1000)} << "3";
    // A step of 0 acts as a step of 1, so 2.1 goes up to 3 and no division by zero arises.
    QTest::newRow("CEILING with a zero step") << "CEILING" << Args{num(2.1), num(0)} << "3";
    QTest::newRow("CEILING with a step") << "CEILING" << Args{num(2.1), num(0.5)} << "2.5";
    QTest::newRow("FLOOR without a step") << "FLOOR" << Args{num(-2.1)} << "-3";
    QTest::newRow("FLOOR with a step") << "FLOOR" << Args{num(7), num(2)} << "6";
    QTest::newRow("PI") << "PI" << Args{} << "3.1415926536";
}

void TestFnMath::math()
{
    checkCall();
}

QTEST_APPLESS_MAIN(TestFnMath)
#include "tst_fn_math.moc"
