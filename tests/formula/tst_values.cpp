// Values and conversions: how a value reads as a number, a truth value, a text, a single cell and
// a date, and the number-to-text rule the grid shows.
#include "formula/formula.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using V = Formula::Value;
// The test tables store their cells as QVariant, so Value must be known to the meta-type system
// before addColumn<V> and QFETCH can use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Formula::Value)

namespace {
// Builds a range from nested lists, the outer one holding rows and the inner ones cells. The rows
// are copied into a shared list, so the value does not depend on the temporary it was made from.
V rangeOf(const QList<QList<V>> &rows)
{
    return V::makeRange(std::make_shared<QList<QList<V>>>(rows));
}
}

// Most slots come as a table and a test that runs once for each row, matched by the "_data"
// suffix. The number-to-text rule is checked twice: by hand-picked rows that go through toStr, and
// by random numbers passed straight to numberText and compared with Qt's own conversion.
class TestValues : public QObject {
    Q_OBJECT

private slots:
    void kindsKeepTheirNumbers();
    void errorCodesShowTheirTexts_data();
    void errorCodesShowTheirTexts();
    void makersClearOtherFields();
    void toNum_data();
    void toNum();
    void isNumV_data();
    void isNumV();
    void toBool_data();
    void toBool();
    void numberText_data();
    void numberText();
    void numberTextMatchesTheExactConversion();
    void toStrOfOtherKinds_data();
    void toStrOfOtherKinds();
    void scalar_data();
    void scalar();
    void serials_data();
    void serials();
    void fromSerialOutsideIntIsInvalid();
};

void TestValues::kindsKeepTheirNumbers()
{
    // The kinds are pinned to plain integers because the kind field is compared as an int;
    // reordering the enumeration would fail here.
    QCOMPARE(int(V::Num), 0);
    QCOMPARE(int(V::Str), 1);
    QCOMPARE(int(V::Bool), 2);
    QCOMPARE(int(V::Empty), 3);
    QCOMPARE(int(V::Err), 4);
    QCOMPARE(int(V::Range), 5);
    // A default-made value is the number 0 and not an empty value. Code that wants an empty cell
    // must ask makeEmpty for it.
    QCOMPARE(V().kind, int(V::Num));
    QCOMPARE(V().num, 0.0);
}

// The codes are what a cell shows and what a saved sheet's readers see: they never change.
void TestValues::errorCodesShowTheirTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("division by zero") << Formula::Error::divZero() << "#DIV/0!";
    QTest::newRow("not available") << Formula::Error::na() << "#N/A";
    QTest::newRow("reference") << Formula::Error::ref() << "#REF!";
    QTest::newRow("value") << Formula::Error::value() << "#VALUE!";
    QTest::newRow("name") << Formula::Error::name() << "#NAME?";
    QTest::newRow("number") << Formula::Error::num() << "#NUM!";
    QTest::newRow("the engine's own failure") << Formula::Error::err() << "#ERR";
}

void TestValues::errorCodesShowTheirTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, shown);
    // The code passes through makeErr and back out of toStr, so a change of the text in either of
    // them is caught as well.
    QCOMPARE(Formula::toStr(V::makeErr(code)), shown);
}

void TestValues::makersClearOtherFields()
{
    const V err = V::makeErr(QStringLiteral("#N/A"));
    QCOMPARE(err.kind, int(V::Err));
    QCOMPARE(err.text, QStringLiteral("#N/A"));
    QCOMPARE(err.num, 0.0);
    QVERIFY(!err.boolean);
    // The range payload is a pointer, so this checks that an error value carries none.
    QVERIFY(!err.range);
    const V b = V::makeBool(true);
    QVERIFY(b.text.isEmpty());
    QCOMPARE(b.num, 0.0);
    const V e = V::makeEmpty();
    QCOMPARE(e.kind, int(V::Empty));
    QVERIFY(e.text.isEmpty() && !e.boolean && !e.range);
}

void TestValues::toNum_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<double>("expected");
    // Spaces around the number are ignored, but a space inside makes the text unreadable, and
    // unreadable text gives 0 with no sign of failure.
    QTest::newRow("text with spaces around") << V::makeStr(QStringLiteral(" 42 ")) << 42.0;
    QTest::newRow("text with a space inside") << V::makeStr(QStringLiteral("4 2")) << 0.0;
    QTest::newRow("empty text") << V::makeStr(QString()) << 0.0;
    QTest::newRow("true") << V::makeBool(true) << 1.0;
    QTest::newRow("empty") << V::makeEmpty() << 0.0;
    // An error turns into a plain 0 here, so a caller that must pass errors on has to test the
    // kind before converting.
    QTest::newRow("error code") << V::makeErr(QStringLiteral("#DIV/0!")) << 0.0;
    // The 5 inside is not found. A caller that wants it takes the top-left cell with scalar first.
    QTest::newRow("range is not looked into") << rangeOf({{V::makeNum(5)}}) << 0.0;
}

void TestValues::toNum()
{
    QFETCH(V, value);
    QFETCH(double, expected);
    QCOMPARE(Formula::toNum(value), expected);
}

// Being a number is stricter than converting to one: a truth value gives 1 and an empty value 0 in
// toNum, yet neither counts as a number here. Text counts when it reads as a number.
void TestValues::isNumV_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("number") << V::makeNum(-1) << true;
    QTest::newRow("text 7") << V::makeStr(QStringLiteral("7")) << true;
    QTest::newRow("empty text") << V::makeStr(QString()) << false;
    QTest::newRow("text abc") << V::makeStr(QStringLiteral("abc")) << false;
    QTest::newRow("true") << V::makeBool(true) << false;
    QTest::newRow("empty") << V::makeEmpty() << false;
}

void TestValues::isNumV()
{
    QFETCH(V, value);
    QFETCH(bool, expected);
    QCOMPARE(Formula::isNumV(value), expected);
}

void TestValues::toBool_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<bool>("expected");
    // The word is recognised in lower case too. Other text goes by its numeric value, so "0.5" is
    // true and "abc" is false.
    QTest::newRow("text true in lower case") << V::makeStr(QStringLiteral("true")) << true;
    QTest::newRow("text FALSE") << V::makeStr(QStringLiteral("FALSE")) << false;
    QTest::newRow("text 0") << V::makeStr(QStringLiteral("0")) << false;
    QTest::newRow("text 0.5") << V::makeStr(QStringLiteral("0.5")) << true;
    QTest::newRow("text abc") << V::makeStr(QStringLiteral("abc")) << false;
    QTest::newRow("error code") << V::makeErr(QStringLiteral("#N/A")) << false;
    QTest::newRow("empty") << V::makeEmpty() << false;
    QTest::newRow("range") << rangeOf({{V::makeBool(true)}}) << false;
    // NaN is true because it compares unequal to zero.
    QTest::newRow("NaN") << V::makeNum(std::nan("")) << true;
    QTest::newRow("zero") << V::makeNum(0) << false;
}

void TestValues::toBool()
{
    QFETCH(V, value);
    QFETCH(bool, expected);
    QCOMPARE(Formula::toBool(value), expected);
}

// The rule behind the rows: round at the tenth decimal, write a whole number below 1e15 with all
// its digits, and write the rest with at most fifteen significant digits, with an exponent where
// the general format needs one.
void TestValues::numberText_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // Negative zero must lose its sign, which the integer form does by itself.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("fraction") << 2.5 << "2.5";
    // The sum is slightly above 0.3 as a double. Rounding at the tenth decimal removes the excess
    // before the text is made.
    QTest::newRow("sum with binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("a third") << 1.0 / 3 << "0.3333333333";
    QTest::newRow("largest integer form") << 1e15 - 1 << "999999999999999";
    QTest::newRow("1e15 in exponent form") << 1e15 << "1e+15";
    QTest::newRow("below the tenth decimal") << 1e-11 << "0";
    // The decimal exponent is -4, the last one that the general format still writes without an
    // exponent; the next row lies below that limit.
    QTest::newRow("small fraction in exponent form") << -0.0001234 << "-0.0001234";
    QTest::newRow("tiny fraction") << 2.5e-7 << "2.5e-07";
    QTest::newRow("negative integer") << -42.0 << "-42";
    QTest::newRow("huge number") << 1e300 << "1e+300";
    // Sixteen significant digits: the fifteenth rounds up, and an exact tie rounds away from zero.
    QTest::newRow("sixteen digits") << 1234567890123456.0 << "1.23456789012346e+15";
    // The sixteenth digit is an exact 5 after an 8. Rounding to the even digit would keep ...648,
    // so this row tells the two tie rules apart; the row with 475 gives ...48 under either rule.
    QTest::newRow("tie rounds away from zero") << 5561094203656485.0 << "5.56109420365649e+15";
    QTest::newRow("negative tie") << -5561094203656485.0 << "-5.56109420365649e+15";
    QTest::newRow("tie on an odd digit") << 5561094203656475.0 << "5.56109420365648e+15";
    QTest::newRow("tie in the first decimal") << 123456789012345.5 << "123456789012346";
    QTest::newRow("negative tie in the third decimal") << -9876543210987.625 << "-9876543210987.63";
    // The carry runs through all the nines and adds a digit before the point, so the fifteen
    // digits are used up and no decimal remains.
    QTest::newRow("tie that carries") << 99999999999999.95 << "100000000000000";
    QTest::newRow("sixteen digits near a tie") << 1234567890123.4651 << "1234567890123.47";
    // The value is still of the number kind; only its text looks like an error.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "#NUM!";
    QTest::newRow("NaN") << std::nan("") << "#NUM!";
}

void TestValues::numberText()
{
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(Formula::toStr(V::makeNum(x)), expected);
}

void TestValues::numberTextMatchesTheExactConversion()
{
    // Random numbers of every length of digits, a wide span of sizes and quotients that no decimal
    // writes exactly, against the exact conversion rounded to fifteen digits, after the same
    // rounding at the tenth decimal.
    const auto roundedAtTenthDecimal = [](double x) {
        const double scaled = std::round(x * 1e10);
        // For very large numbers the product overflows to infinity, as with 1e300. Such a number
        // has no decimals to round, so it is used as it is.
        return std::isfinite(scaled) ? scaled / 1e10 : x;
    };
    QRandomGenerator random(20261214);
    for (int i = 0; i < 40000; ++i) {
        // The upper bound is excluded, so this gives 1 to 17 digits, on both sides of the fifteen
        // that are shown.
        const int digits = random.bounded(1, 18);
        const double mantissa = double(random.bounded(qint64(1), qint64(std::pow(10.0, digits))));
        // Odd rounds take a power of ten from -24 to 23, even rounds divide by a whole number
        // below 100000.
        const double scale = i % 2 ? std::pow(10.0, random.bounded(-24, 24))
                                   : 1.0 / double(random.bounded(1, 100000)); // fractions with binary noise
        const double x = (random.bounded(2) ? -1 : 1) * mantissa * scale;
        const double r = roundedAtTenthDecimal(x);
        // The bound of 1e15 keeps the cast within qint64, and the cast turns a rounded negative
        // zero into "0".
        const QString exact = r == std::trunc(r) && std::fabs(r) < 1e15 ? QString::number(qint64(r))
                                                                        : QString::number(r, 'g', 15);
        QCOMPARE(Formula::numberText(x), exact);
    }
    // Numbers next to a point halfway between two of fifteen digits, where a conversion that
    // rounds twice would go wrong.
    for (int i = 0; i < 20000; ++i) {
        // Fifteen digits plus a half make a sixteenth digit of 5, for example 123456789012345.5,
        // which is then moved to another power of ten.
        const double digits = double(random.bounded(qint64(1e14), qint64(1e15)));
        double x = (digits + 0.5) * std::pow(10.0, random.bounded(-8, 30));
        // Moves x up to three representable doubles down or up, with step counting towards zero,
        // so the numbers fall on both sides of the halfway point and near it.
        for (int step = random.bounded(-3, 4); step != 0; step += step < 0 ? 1 : -1)
            x = std::nextafter(x, step < 0 ? 0.0 : HUGE_VAL);
        // No separate integer form is needed here: with fifteen digits the general format also
        // writes whole numbers below 1e15 without an exponent.
        QCOMPARE(Formula::numberText(x), QString::number(roundedAtTenthDecimal(x), 'g', 15));
    }
    // Exact ties: numbers of sixteen digits whose last decimal is a 5 and which a double holds,
    // odd multiples of a power of a half, and their neighbours.
    for (int i = 0; i < 20000; ++i) {
        // An odd number divided by 2 to the power of d has exactly d decimals and ends in 5. With
        // d = 1, unit is 2 and low is 2e14; the odd number 246913578024691 gives
        // 123456789012345.5, which has sixteen digits.
        const int decimals = random.bounded(1, 11);
        const double unit = std::ldexp(1.0, decimals);
        const qint64 low = qint64(std::pow(10.0, 15 - decimals) * unit);
        // Setting the lowest bit makes the number odd without leaving the range, since low * 10 is
        // even. The largest value stays under 2e15, so a double holds it exactly and the division
        // by a power of two loses nothing.
        const qint64 odd = random.bounded(low, low * 10) | 1;
        double x = (random.bounded(2) ? -1 : 1) * double(odd) / unit;
        // Every fourth number is moved one representable step off the tie, so it must round by its
        // own value and not as a tie.
        if (i % 4 == 0)
            x = std::nextafter(x, i % 8 ? 0.0 : HUGE_VAL);
        QCOMPARE(Formula::numberText(x), QString::number(roundedAtTenthDecimal(x), 'g', 15));
    }
}

void TestValues::toStrOfOtherKinds_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("true") << V::makeBool(true) << "TRUE";
    QTest::newRow("false") << V::makeBool(false) << "FALSE";
    QTest::newRow("empty") << V::makeEmpty() << "";
    QTest::newRow("error") << V::makeErr(QStringLiteral("#REF!")) << "#REF!";
    QTest::newRow("text as it is") << V::makeStr(QStringLiteral(" a B ")) << " a B ";
    // A range gives an empty text and not an error, just as an empty value does, so the text alone
    // cannot tell the two apart.
    QTest::newRow("range has no text") << rangeOf({{V::makeNum(1)}}) << "";
}

void TestValues::toStrOfOtherKinds()
{
    QFETCH(V, value);
    QFETCH(QString, expected);
    QCOMPARE(Formula::toStr(value), expected);
}

void TestValues::scalar_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("top-left of a range") << rangeOf({{V::makeNum(5), V::makeNum(6)}, {V::makeNum(7), V::makeNum(8)}})
                                         << int(V::Num) << "5";
    // The list may be without rows, the first row without cells, or the pointer null. Each of the
    // three must give an empty value, so scalar has to check every level before it reads the first
    // cell.
    QTest::newRow("range without rows") << rangeOf({}) << int(V::Empty) << "";
    QTest::newRow("range with an empty first row") << rangeOf({{}}) << int(V::Empty) << "";
    QTest::newRow("range without payload") << V::makeRange(nullptr) << int(V::Empty) << "";
    QTest::newRow("error unchanged") << V::makeErr(QStringLiteral("#N/A")) << int(V::Err) << "#N/A";
}

void TestValues::scalar()
{
    QFETCH(V, value);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const V s = Formula::scalar(value);
    QCOMPARE(s.kind, kind);
    QCOMPARE(Formula::toStr(s), text);
}

// Day 0 is 30 December 1899. The serial column is what the date converts to; readBack is a
// different number that must round to the same date, so one row checks both directions.
void TestValues::serials_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("serial");
    QTest::addColumn<double>("readBack");
    QTest::newRow("first day") << QDate(1899, 12, 31) << 1.0 << 1.4;
    // Counting on from day 0, 28 February 1900 is day 60 and 1 March is day 61, so no 29 February
    // is counted in that year.
    QTest::newRow("plain calendar around 1900") << QDate(1900, 3, 1) << 61.0 << 60.6;
    QTest::newRow("end of 1900") << QDate(1900, 12, 31) << 366.0 << 366.0;
    QTest::newRow("half rounds up") << QDate(1901, 1, 1) << 367.0 << 366.5;
    // Halves round away from zero: -1.5 becomes -2 here, as 366.5 becomes 367 in the row above.
    QTest::newRow("before the epoch") << QDate(1899, 12, 28) << -2.0 << -1.5;
    QTest::newRow("negative fraction rounds to the epoch") << QDate(1899, 12, 30) << 0.0 << -0.4;
    // The limits apply after rounding: -2147483647.9 rounds to the lowest 32-bit number and still
    // gives a date.
    QTest::newRow("the most negative 32-bit day number")
        << QDate(1899, 12, 30).addDays(-2147483648LL) << -2147483648.0 << -2147483647.9;
    QTest::newRow("the most positive 32-bit day number")
        << QDate(1899, 12, 30).addDays(2147483647LL) << 2147483647.0 << 2147483647.4;
}

void TestValues::serials()
{
    QFETCH(QDate, date);
    QFETCH(double, serial);
    QFETCH(double, readBack);
    QCOMPARE(Formula::toSerial(date), serial);
    QCOMPARE(Formula::fromSerial(readBack), date);
}

void TestValues::fromSerialOutsideIntIsInvalid()
{
    // No date exists for these: the answer is an invalid date, never a failure.
    QVERIFY(!Formula::fromSerial(1e300).isValid());
    QVERIFY(!Formula::fromSerial(std::nan("")).isValid());
    // This rounds to 2147483648, one above the largest 32-bit number, whereas 2147483647.4 in the
    // table above still gives a date. The next line does the same at the lower end.
    QVERIFY(!Formula::fromSerial(2147483647.5).isValid());
    QVERIFY(!Formula::fromSerial(-2147483648.5).isValid());
    // Negative zero must count as day 0 and not as something out of range.
    QCOMPARE(Formula::fromSerial(-0.0), QDate(1899, 12, 30));
}

// The conversions are plain functions, so no application object is created for them.
QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
