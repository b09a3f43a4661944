#include "numberformat.h"

#include "formula/formula.h"

#include <QDate>
#include <QLocale>

namespace NumberFormat {

bool isWord(const QString &word)
{
    return word == Word::currency || word == Word::percent || word == Word::comma || word == Word::date;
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
    if (word == Word::currency)
        return QStringLiteral("\u20B9") + locale.toString(x, 'f', 2);
    if (word == Word::percent)
        return QString::number(x * 100, 'g', 4) + QLatin1Char('%');
    if (word == Word::comma)
        return locale.toString(x, 'f', 0);
    if (word == Word::date) {
        // A serial number shown as its day, the way it is typed: year, month, day.
        const QDate date = Formula::fromSerial(x);
        return date.isValid() ? date.toString(Qt::ISODate) : shown;
    }
    return shown;
}

} // namespace NumberFormat
