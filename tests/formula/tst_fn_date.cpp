// Date functions: serials, calendar validity, rounding of fractional serials and month shifts.
#include "tst_fn_support.h"

#include <climits>

using namespace fnt;

// Checks the date functions on serial numbers, which count days from 1899-12-30 as 0. The table in
// dates_data fixes single results through checkCall, the EDATE cross-check compares the month
// arithmetic with QDate over a grid of starts and shifts, and the last test reads the clock.
class TestFnDate : public QObject {
    Q_OBJECT
private slots:
    void dates_data();
    void dates();
    void edateAgreesWithAddMonths_data();
    void edateAgreesWithAddMonths();
    void todayIsTheCurrentDate();
};

void TestFnDate::dates_data()
{
    addCallColumns();

    // Serial 0 is 1899-12-30, so New Year's Day of 1900 is 2.
    QTest::newRow("DATE 1900-01-01") << "DATE" << Args{num(1900), num(1), num(1)} << "2";
    QTest::newRow("DATE truncates its parts")
        << "DATE" << Args{num(2024), num(2.9), num(29.9)} << serialOf(2024, 2, 29);
    // A day or month that does not exist is not carried over into the next one: the result is 0,
    // which is also the serial of 1899-12-30.
    QTest::newRow("DATE of a day beyond the month") << "DATE" << Args{num(2024), num(2), num(30)} << "0";
    QTest::newRow("DATE of month 13") << "DATE" << Args{num(2024), num(13), num(1)} << "0";
    QTest::newRow("DATE of year 0") << "DATE" << Args{num(0), num(1), num(1)} << "0";
    QTest::newRow("DATE keeps two-digit years") << "DATE" << Args{num(99), num(1), num(1)} << serialOf(99, 1, 1);
    QTest::newRow("DATE with a NaN day") << "DATE" << Args{num(2024), num(1), num(NAN)} << "0";
    QTest::newRow("DATE without arguments") << "DATE" << Args{} << "0";
    QTest::newRow("YEAR of 0") << "YEAR" << Args{num(0)} << "1899";
    QTest::newRow("MONTH of 0") << "MONTH" << Args{num(0)} << "12";
    QTest::newRow("DAY of 0") << "DAY" << Args{num(0)} << "30";
    // Serial 366 is 1900-12-31. Half a day more rounds to 367, the first day of 1901.
    QTest::newRow("YEAR rounds half a day up") << "YEAR" << Args{num(366.5)} << "1901";
    QTest::newRow("DAY rounds half a day up") << "DAY" << Args{num(1.5)} << "1";
    QTest::newRow("DAY rounds a negative fraction toward 0") << "DAY" << Args{num(-0.4)} << "30";
    QTest::newRow("YEAR of a numeric text") << "YEAR" << Args{txt("2")} << "1900";
    // Days run from Sunday as 1 to Saturday as 7. A second argument does not change the numbering,
    // as the Saturday row shows.
    QTest::newRow("WEEKDAY of a Sunday") << "WEEKDAY" << Args{num(8)} << "1";
    QTest::newRow("WEEKDAY of a Monday") << "WEEKDAY" << Args{num(2)} << "2";
    QTest::newRow("WEEKDAY of a Saturday ignoring a scheme") << "WEEKDAY" << Args{num(7), num(2)} << "7";
    QTest::newRow("DAYS keeps fractions") << "DAYS" << Args{num(10.5), num(3)} << "7.5";
    // Serial 32 is 1900-01-31, and February 1900 ends on the 28th, serial 60. Going back from 60
    // gives 29, not 32, because the clamped day is not remembered.
    QTest::newRow("EDATE clamps to the end of the month") << "EDATE" << Args{num(32), num(1)} << "60";
    QTest::newRow("EDATE from a leap day")
        << "EDATE" << Args{txt(serialOf(2024, 2, 29)), num(12)} << serialOf(2025, 2, 28);
    QTest::newRow("EDATE backwards") << "EDATE" << Args{num(60), num(-1)} << "29";
    // INT_MAX months are 178956970 years and 7 months, which leads from January 1900 to August
    // 178958870.
    QTest::newRow("EDATE by the largest whole number")
        << "EDATE" << Args{num(2), num(INT_MAX)} << serialOf(178958870, 8, 1);
    // INT_MIN months lead back 178956970 years and 8 months. The year is one lower than plain
    // subtraction gives because QDate has no year 0.
    QTest::newRow("EDATE by NaN months is by INT_MIN")
        << "EDATE" << Args{num(2), num(NAN)} << serialOf(-178955072, 5, 1);
    // Serials 1 and 2 are 1899-12-31 and 1900-01-01. Years and months are differences of calendar
    // numbers, not completed spans, so a single day counts as a whole year or month.
    QTest::newRow("DATEDIF years") << "DATEDIF" << Args{num(1), num(2), txt("Y")} << "1";
    QTest::newRow("DATEDIF months") << "DATEDIF" << Args{num(1), num(2), txt("M")} << "1";
    QTest::newRow("DATEDIF days") << "DATEDIF" << Args{num(1), num(2), txt("D")} << "1";
    QTest::newRow("DATEDIF any other unit counts days") << "DATEDIF" << Args{num(1), num(40), txt("MD")} << "39";
    QTest::newRow("DATEDIF without a unit counts days") << "DATEDIF" << Args{num(1), num(2)} << "1";
    // Serial 400 is 1901-02-03, which is 13 calendar months after January 1900.
    QTest::newRow("DATEDIF upper-cases the unit") << "DATEDIF" << Args{num(2), num(400), txt("m")} << "13";
    QTest::newRow("DATEDIF years backwards") << "DATEDIF" << Args{num(2), num(1), txt("Y")} << "-1";
    QTest::newRow("DATEDIF months backwards") << "DATEDIF" << Args{num(2), num(1), txt("M")} << "-1";
    QTest::newRow("DATEDIF days backwards") << "DATEDIF" << Args{num(2), num(1), txt("D")} << "-1";
}

void TestFnDate::dates()
{
    checkCall();
}

// EDATE does its own month arithmetic (Qt's overflows near INT_MAX); it must agree with
// QDate::addMonths wherever that does not overflow, year 0 and month ends included.
void TestFnDate::edateAgreesWithAddMonths_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("months");

    // Month ends and a leap day exercise the clamping, and the years 1 and -1 lie on both sides of
    // the missing year 0.
    const QList<QDate> starts = {QDate(1900, 1, 31), QDate(2024, 2, 29),  QDate(1, 1, 31),
                                 QDate(-1, 12, 31),  QDate(1999, 12, 15), QDate(-4713, 3, 31)};
    // Each shift is combined with each start. -24001 is 2000 years and one month back, which takes
    // the 1900 and 1999 starts past year 0.
    const QList<int> shifts = {1, -1, 11, -11, 12, -12, 13, -25, 1000, -24001, INT_MIN, INT_MAX - 12};
    for (const QDate &start : starts)
        for (int months : shifts)
            QTest::addRow("%s %+d", qPrintable(start.toString(Qt::ISODate)), months) << start << months;
}

// The expected serial comes from QDate alone, as the days from 1899-12-30 to the shifted date.
void TestFnDate::edateAgreesWithAddMonths()
{
    QFETCH(QDate, start);
    QFETCH(int, months);
    const QString expected = QString::number(QDate(1899, 12, 30).daysTo(start.addMonths(months)));
    QCOMPARE(call("EDATE", Args{num(Formula::toSerial(start)), num(months)}), expected);
}

// Midnight may pass between the calls, so the date is read before and after them and either one is
// accepted. NOW must equal a whole-day serial, so it carries no time of day.
void TestFnDate::todayIsTheCurrentDate()
{
    const double before = Formula::toSerial(QDate::currentDate());
    // The empty argument list is gone at the end of the statement, while the result is still used
    // below.
    const V today = Formula::callFn("TODAY", *std::make_unique<Args>());
    const V now = Formula::callFn("NOW", *std::make_unique<Args>());
    const double after = Formula::toSerial(QDate::currentDate());
    QCOMPARE(today.kind, int(V::Num));
    QVERIFY(today.num == before || today.num == after);
    QVERIFY(now.num == today.num || now.num == after);
}

QTEST_APPLESS_MAIN(TestFnDate)
#include "tst_fn_date.moc"
