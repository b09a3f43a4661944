// Shared by the function-library tests: building argument values and reading a result back as
// one short text.
#pragma once

#include "formula/formula.h"

#include <QDate>
#include <QtTest>

#include <cmath>
#include <initializer_list>

Q_DECLARE_METATYPE(Formula::Value)

namespace fnt {

using V = Formula::Value;
using Args = QList<Formula::Value>;

inline V num(double x)
{
    return V::makeNum(x);
}
inline V txt(const QString &s)
{
    return V::makeStr(s);
}
inline V bln(bool b)
{
    return V::makeBool(b);
}
inline V blank()
{
    return V::makeEmpty();
}
inline V err(const char *code)
{
    return V::makeErr(QString::fromLatin1(code));
}

inline V grid(std::initializer_list<std::initializer_list<V>> rows)
{
    auto payload = std::make_shared<QList<QList<V>>>();
    for (const auto &row : rows)
        payload->append(QList<V>(row));
    return V::makeRange(payload);
}

// A range one column wide, holding the cells top to bottom.
inline V column(std::initializer_list<V> cells)
{
    auto payload = std::make_shared<QList<QList<V>>>();
    for (const V &cell : cells)
        payload->append(QList<V>{cell});
    return V::makeRange(payload);
}

// The result as the tables write it: a number as shown (nan, inf and -inf for the non-finite
// ones, which would otherwise read like the error #NUM!), a text in single quotes, TRUE or FALSE,
// an error by its code, (empty) and (range).
inline QString describe(const V &v)
{
    switch (v.kind) {
    case V::Num:
        if (std::isnan(v.num))
            return QStringLiteral("nan");
        if (std::isinf(v.num))
            return v.num > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        return Formula::toStr(v);
    case V::Str:
        return QLatin1Char('\'') + v.text + QLatin1Char('\'');
    case V::Empty:
        return QStringLiteral("(empty)");
    case V::Range:
        return QStringLiteral("(range)");
    default:
        return Formula::toStr(v);
    }
}

inline QString call(const QString &name, Args args)
{
    return describe(Formula::callFn(name, args));
}

// The columns of a table of calls: the function name, its arguments and the described result.
inline void addCallColumns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("expected");
}

// The body of a test over such a table.
inline void checkCall()
{
    QFETCH(QString, name);
    QFETCH(Args, args);
    QFETCH(QString, expected);
    QCOMPARE(call(name, args), expected);
}

// The serial of a calendar date, for expectations that are easier to read as dates.
inline QString serialOf(int y, int m, int d)
{
    return QString::number(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

} // namespace fnt
