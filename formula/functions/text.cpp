// Text functions and the TEXT formatter textFn. Lengths and positions count UTF-16 code units;
// positions out of range fall back to the whole text or the empty text instead of failing.
// Every function that builds a text asks about its final length before building it: beyond what
// the evaluation may still build it is cut (overAllowance), and a text that multiplies its inputs
// answers "#VALUE!" beyond kMaxText (refusal).
#include "table.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace fn {
namespace {

// The texts of the flattened values joined by sep, or "#VALUE!" when the result would be too
// long. skipEmpty drops empty texts before joining.
Value join(const QList<Value> &values, const QString &sep, bool skipEmpty)
{
    QStringList parts;
    qint64 length = 0;
    for (const Value &v : values) {
        QString s = Formula::toStr(v);
        if (skipEmpty && s.isEmpty())
            continue;
        length += s.size() + (parts.isEmpty() ? 0 : sep.size());
        if (auto refused = refusal(length))
            return *refused;
        parts.append(s);
    }
    return textV(parts.join(sep));
}

// Occurrences of `old` in s, left to right without overlap, as replace() finds them.
qint64 occurrences(const QString &s, const QString &old)
{
    qint64 n = 0;
    for (qsizetype at = s.indexOf(old); at >= 0; at = s.indexOf(old, at + old.size()))
        ++n;
    return n;
}

// FIND and SEARCH: start counts from 1 and, minus 1, is an offset as indexOf takes it, so a start
// of 0 searches from the last character (a negative offset counts back from the end). An offset
// further back than the first character names no place in the haystack: nothing is found there.
Value findIn(const QString &needle, const QString &haystack, const Args &a)
{
    qint64 from = a.count() < 3 ? 0 : wrapAdd(a.wholeAt(2), -1);
    if (from < 0)
        from += haystack.size();
    if (from < 0)
        return errV(Error::value());
    const qsizetype p = haystack.indexOf(needle, from, Qt::CaseSensitive);
    if (p < 0)
        return errV(Error::value());
    return numV(double(p + 1));
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Rule 3 of textFn: toward zero to 64 bits; NaN and numbers beyond the range give the most
// negative 64-bit integer, as the 32-bit whole-number rule does.
qint64 whole64(double d)
{
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
        return LLONG_MIN;
    return qint64(d);
}

} // namespace

Value concat(const Args &a)
{
    return join(Formula::flatAll(a.all()), QString(), false);
}

Value textJoin(const Args &a)
{
    return join(Formula::flatAll(a.from(2)), a.textAt(0), Formula::toBool(a.argAt(1)));
}

Value left(const Args &a)
{
    const QString s = a.textAt(0);
    const int n = a.count() < 2 ? 1 : a.wholeAt(1);
    if (n < 0 || n >= s.size())
        return textV(s);
    if (auto refused = overAllowance(n))
        return *refused;
    return textV(s.left(n));
}

Value right(const Args &a)
{
    const QString s = a.textAt(0);
    const int n = a.count() < 2 ? 1 : a.wholeAt(1);
    if (n < 0 || n >= s.size())
        return textV(s);
    if (auto refused = overAllowance(n))
        return *refused;
    return textV(s.right(n));
}

// A missing count reads as 0 and so gives the empty text.
Value mid(const Args &a)
{
    const QString s = a.textAt(0);
    const int st = wrapAdd(a.wholeAt(1), -1);
    if (st < 0 || st >= s.size())
        return textV(QString());
    const int n = a.wholeAt(2);
    const qsizetype length = n < 0 || n > s.size() - st ? s.size() - st : n;
    if (auto refused = overAllowance(length))
        return *refused;
    return textV(s.mid(st, length));
}

Value len(const Args &a)
{
    return numV(double(a.textAt(0).size()));
}

Value upper(const Args &a)
{
    const QString s = a.textAt(0);
    if (auto refused = overAllowance(s.size()))
        return *refused;
    return textV(s.toUpper());
}

Value lower(const Args &a)
{
    const QString s = a.textAt(0);
    if (auto refused = overAllowance(s.size()))
        return *refused;
    return textV(s.toLower());
}

// Word characters are ASCII letters, digits and the underscore, so foo_bar is one word and
// hello-world two.
Value proper(const Args &a)
{
    static const QRegularExpression wordRe(QStringLiteral("\\w+"));
    QString s = a.textAt(0);
    if (auto refused = overAllowance(s.size()))
        return *refused;
    QRegularExpressionMatchIterator it = wordRe.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype at = m.capturedStart();
        const QString word = m.captured();
        s.replace(at, word.size(), word.left(1).toUpper() + word.mid(1).toLower());
    }
    return textV(s);
}

Value trim(const Args &a)
{
    static const QRegularExpression spaceRe(QStringLiteral("\\s+"));
    QString s = a.textAt(0);
    if (auto refused = overAllowance(s.size()))
        return *refused;
    return textV(s.replace(spaceRe, QStringLiteral(" ")).trimmed());
}

Value rept(const Args &a)
{
    const QString s = a.textAt(0);
    const int n = a.wholeAt(1);
    if (n <= 0)
        return textV(QString());
    if (auto refused = refusal(qint64(s.size()) * n))
        return *refused;
    return textV(s.repeated(n));
}

// A fourth argument (which occurrence) is not supported: every occurrence is replaced.
Value substitute(const Args &a)
{
    QString s = a.textAt(0);
    const QString old = a.textAt(1);
    if (old.isEmpty())
        return textV(s);
    const QString with = a.textAt(2);
    const qint64 length = s.size() + occurrences(s, old) * (with.size() - old.size());
    if (auto refused = refusal(length))
        return *refused;
    return textV(s.replace(old, with, Qt::CaseSensitive));
}

// The tail starts at start + count, a 32-bit sum: a negative offset keeps the whole text after
// the new part, one beyond the end keeps nothing.
Value replace(const Args &a)
{
    const QString s = a.textAt(0);
    const QString with = a.textAt(3);
    const int st = std::max(0, wrapAdd(a.wholeAt(1), -1));
    const int tail = wrapAdd(st, a.wholeAt(2));
    const QString head = s.left(st);
    const QString rest = tail < 0 ? s : tail >= s.size() ? QString() : s.mid(tail);
    if (auto refused = refusal(qint64(head.size()) + with.size() + rest.size()))
        return *refused;
    return textV(head + with + rest);
}

Value find(const Args &a)
{
    return findIn(a.textAt(0), a.textAt(1), a);
}

// Both texts are lower-cased first, so positions count in the lower-cased haystack (which can be
// longer than the original: İ becomes two units).
Value search(const Args &a)
{
    return findIn(a.textAt(0).toLower(), a.textAt(1).toLower(), a);
}

Value exact(const Args &a)
{
    return boolV(a.textAt(0) == a.textAt(1));
}

// A text that is no number gives 0, not an error.
Value value(const Args &a)
{
    return numV(a.numAt(0));
}

Value charOf(const Args &a)
{
    return textV(QString(QChar(char16_t(quint32(a.wholeAt(0)) & 0xFFFF))));
}

Value code(const Args &a)
{
    const QString s = a.textAt(0);
    if (s.isEmpty())
        return errV(Error::value());
    return numV(s.at(0).unicode());
}

// A format is at most kMaxText / 2 long, so what textFn builds from it (decimals counted from
// the format, a year of up to eight characters for "yyyy") stays within the bound.
Value text(const Args &a)
{
    const QString format = a.textAt(1);
    if (format.size() > kMaxText / 2)
        return errV(Error::value());
    if (auto refused = refusal(2 * format.size()))
        return *refused;
    return textV(Formula::textFn(a.argAt(0), format));
}

} // namespace fn

// The first rule that applies wins: percent, decimals, thousands, date, and otherwise the
// value's own text. Separators are never inserted, whatever the format says.
QString Formula::textFn(const Value &value, const QString &format)
{
    const double d = toNum(value);
    const QString decimals = format.section(QLatin1Char('.'), 1);
    if (format.contains(QLatin1Char('%'))) {
        const int n = format.contains(QLatin1Char('.')) ? int(decimals.count(QLatin1Char('0'))) : 0;
        return QString::number(100 * d, 'f', n) + QLatin1Char('%');
    }
    if (format.contains(QLatin1String("0.0"))) {
        const int n = int(decimals.count(QLatin1Char('0')) + decimals.count(QLatin1Char('#')));
        return QString::number(d, 'f', n);
    }
    if (format.contains(QLatin1Char(',')))
        return QString::number(fn::whole64(d));

    static const QRegularExpression dateRe(QStringLiteral("yyyy|mm|dd"), QRegularExpression::CaseInsensitiveOption);
    if (format.contains(dateRe)) {
        static const QRegularExpression yearRe(QStringLiteral("yyyy"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression monthRe(QStringLiteral("mm"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression dayRe(QStringLiteral("dd"), QRegularExpression::CaseInsensitiveOption);
        const QDate date = fromSerial(d);
        // "mm" is always the month: there is no minute in a date.
        QString out = format;
        out.replace(yearRe, QString::number(date.year()));
        out.replace(monthRe, fn::twoDigits(date.month()));
        out.replace(dayRe, fn::twoDigits(date.day()));
        return out;
    }
    return toStr(value);
}
