#include "input.h"

#include "formula/formula.h"
#include "numberformat.h"

#include <QDate>
#include <QRegularExpression>

namespace Input {

namespace {

// A number written with groups of digits: every group after the first of two or three digits and
// the last of three, as both the Western (1,234,567) and the Indian (12,34,567) grouping write it.
std::optional<double> groupedNumber(const QString &text)
{
    static const QRegularExpression grouped(QStringLiteral("^([-+]?)(\\d{1,3}(?:,\\d{2,3})*,\\d{3})(\\.\\d+)?$"));
    const QRegularExpressionMatch m = grouped.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = m.captured(1) + m.captured(2) + m.captured(3);
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double x = digits.toDouble(&ok);
    return ok ? std::optional<double>(x) : std::nullopt;
}

// A plain or grouped number.
std::optional<double> numberOf(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (plain.match(text).hasMatch())
        return text.toDouble();
    return groupedNumber(text);
}

std::optional<QDate> dateOf(const QString &text, const QLocale &locale)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    if (iso.match(text).hasMatch()) {
        const QStringList parts = text.split(QLatin1Char('-'));
        const QDate date(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    // Only texts of digits and separators: a word that happens to read as a date stays a word.
    static const QRegularExpression shortDate(QStringLiteral("^\\d{1,4}[./-]\\d{1,2}[./-]\\d{1,4}$"));
    if (!shortDate.match(text).hasMatch())
        return std::nullopt;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(text, format);
    if (!date.isValid())
        return std::nullopt;
    // A two-digit year is this century's up to 29, as spreadsheets read it.
    if (!format.contains(QLatin1String("yyyy")) && date.year() < 1930)
        date = date.addYears(100);
    return date;
}

} // namespace

Entry understood(const QString &typed, const QLocale &locale)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || typed.startsWith(QLatin1Char('=')) || typed.startsWith(QLatin1Char('\'')))
        return {typed, std::nullopt};
    if (text.endsWith(QLatin1Char('%'))) {
        if (const auto x = numberOf(text.chopped(1).trimmed()))
            return {Formula::numberText(*x / 100), NumberFormat::Word::percent};
    }
    const QString rupee = QStringLiteral("\u20B9");
    if (text.contains(rupee)) {
        QString amount = text;
        const bool negative = amount.startsWith(QLatin1Char('-'));
        amount.remove(0, negative ? 1 : 0);
        if (amount.startsWith(rupee)) {
            if (const auto x = numberOf(amount.mid(rupee.size()).trimmed()))
                return {Formula::numberText(negative ? -*x : *x), NumberFormat::Word::currency};
        }
    }
    if (const auto x = groupedNumber(text))
        return {Formula::numberText(*x), NumberFormat::Word::comma};
    if (const auto date = dateOf(text, locale))
        return {Formula::numberText(Formula::toSerial(*date)), NumberFormat::Word::date};
    return {typed, std::nullopt};
}

} // namespace Input
