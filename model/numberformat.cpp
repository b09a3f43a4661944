#include "numberformat.h"

#include "formula/formula.h"

#include <QDate>
#include <QLocale>

namespace NumberFormat {

bool isWord(const QString &word)
{
    return word == kCurrency || word == kPercent || word == kComma || word == kDate;
}

QString apply(const QString &word, const QString &shown)
{
    if (word.isEmpty())
        return shown;
    bool ok = false;
    const double x = shown.toDouble(&ok);
    if (!ok)
        return shown;
    // Grouping follows the English (India) locale: 1,23,456.00.
    static const QLocale locale(QLocale::English, QLocale::India);
    if (word == kCurrency)
        return QStringLiteral("\u20B9") + locale.toString(x, 'f', 2);
    if (word == kPercent)
        return QString::number(x * 100, 'g', 4) + QLatin1Char('%');
    if (word == kComma)
        return locale.toString(x, 'f', 0);
    if (word == kDate) {
        // A serial number shown as its day, the way it is typed: year, month, day.
        const QDate date = Formula::fromSerial(x);
        return date.isValid() ? date.toString(Qt::ISODate) : shown;
    }
    return shown;
}

} // namespace NumberFormat
