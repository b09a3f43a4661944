// Date functions over serial day numbers (0 is 30 December 1899) in the proleptic Gregorian
// calendar, without time of day: NOW is the same whole day as TODAY. Invalid components give
// the serial 0 rather than an error.
#include "table.h"

#include <QDate>

#include <algorithm>
#include <climits>

namespace fn {
namespace {

QDate dateAt(const Args &a, int i)
{
    return Formula::fromSerial(a.numAt(i));
}

// QDate::addMonths with the month count in 64 bits, because Qt's own addition overflows for
// counts near INT_MAX. Otherwise the same: there is no year 0, and a day beyond the end of the
// target month becomes that month's last day.
QDate shiftMonths(const QDate &d, int months)
{
    if (!d.isValid() || months == 0)
        return d;
    // Years counted without the gap at year 0: 1 BC is 0, AD 1 is 1.
    const qint64 y = d.year() > 0 ? d.year() : d.year() + 1;
    const qint64 total = y * 12 + (d.month() - 1) + months;
    qint64 year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int month = int(total - year * 12) + 1;
    if (year <= 0)
        --year;
    if (year < INT_MIN || year > INT_MAX)
        return QDate();
    const int lastDay = QDate(int(year), month, 1).daysInMonth();
    return QDate(int(year), month, std::min(d.day(), lastDay));
}

} // namespace

Value today(const Args &)
{
    return numV(Formula::toSerial(QDate::currentDate()));
}

// No carrying: DATE(2024, 13, 1) is no date, hence 0, and years below 100 stay in the first
// century.
Value date(const Args &a)
{
    const QDate d(a.wholeAt(0), a.wholeAt(1), a.wholeAt(2));
    return numV(d.isValid() ? Formula::toSerial(d) : 0);
}

Value year(const Args &a)
{
    return numV(dateAt(a, 0).year());
}

Value month(const Args &a)
{
    return numV(dateAt(a, 0).month());
}

Value day(const Args &a)
{
    return numV(dateAt(a, 0).day());
}

// Sunday is 1 and Saturday 7; a second argument (the numbering scheme) is not supported.
Value weekday(const Args &a)
{
    return numV(dateAt(a, 0).dayOfWeek() % 7 + 1);
}

Value days(const Args &a)
{
    return numV(a.numAt(0) - a.numAt(1));
}

Value edate(const Args &a)
{
    return numV(Formula::toSerial(shiftMonths(dateAt(a, 0), a.wholeAt(1))));
}

// "Y" and "M" count calendar boundaries, ignoring the day of the month; any other unit counts
// days. An end before the start gives a negative result.
Value dateDif(const Args &a)
{
    const QDate s = dateAt(a, 0);
    const QDate e = dateAt(a, 1);
    const QString unit = a.textAt(2).toUpper();
    const double years = double(e.year()) - s.year();
    if (unit == QLatin1String("Y"))
        return numV(years);
    if (unit == QLatin1String("M"))
        return numV(years * 12 + e.month() - s.month());
    return numV(double(s.daysTo(e)));
}

} // namespace fn
