// The workbook content: writing the cell map as one sheet, and reading the first sheet back into
// a cell map. Reading is lenient: member names are searched for a cell key, only the sheet's own
// rows and columns load, and a "v" of any JSON type becomes text.
#include "workbook.h"
#include "geometry.h"

#include <QJsonArray>

namespace {
QJsonObject sheetWith(const QJsonObject &cells)
{
    QJsonObject sheet;
    sheet.insert(QStringLiteral("name"), QStringLiteral("Sheet1"));
    sheet.insert(QStringLiteral("cells"), cells);
    QJsonObject content;
    content.insert(QStringLiteral("sheets"), QJsonArray{sheet});
    return content;
}

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The first run of capital letters followed by digits anywhere in a member name: what the pattern
// "([A-Z]+)(\d+)" finds there, without running it. A run not followed by a digit cannot start a
// match anywhere within it, so the search goes on after it.
bool findCellName(QStringView name, QStringView &letters, QStringView &digits)
{
    const qsizetype n = name.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isCapital(name[i])) {
            ++i;
            continue;
        }
        const qsizetype from = i;
        while (i < n && isCapital(name[i]))
            ++i;
        if (i < n && isDigit(name[i])) {
            const qsizetype digitsFrom = i;
            while (i < n && isDigit(name[i]))
                ++i;
            letters = name.mid(from, digitsFrom - from);
            digits = name.mid(digitsFrom, i - digitsFrom);
            return true;
        }
    }
    return false;
}

QString cellText(const QJsonValue &member)
{
    const QJsonValue v = member.toObject().value(QStringLiteral("v"));
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}
} // namespace

QJsonObject Workbook::write(const QHash<QString, QString> &cells)
{
    QJsonObject out;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (!it.value().isEmpty())
            out.insert(it.key(), QJsonObject{{QStringLiteral("v"), it.value()}});
    }
    return sheetWith(out);
}

QJsonObject Workbook::empty()
{
    return sheetWith(QJsonObject());
}

QHash<QString, QString> Workbook::read(const QJsonObject &content)
{
    QHash<QString, QString> cells;
    const QJsonArray sheets = content.value(QStringLiteral("sheets")).toArray();
    if (sheets.isEmpty())
        return cells;
    const QJsonObject members = sheets.first().toObject().value(QStringLiteral("cells")).toObject();
    // QJsonObject keeps its keys sorted, so of several names for one cell the last sorted wins.
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        const QString name = it.key();
        QStringView letters;
        QStringView digits;
        if (!findCellName(name, letters, digits))
            continue;
        bool ok = false;
        const int row = digits.toInt(&ok);
        if (!ok || row < 1 || row > Geometry::kRows)
            continue;
        const int col = letters.front().unicode() - u'A'; // further letters are ignored
        cells.insert(cellKey(row - 1, col), cellText(it.value()));
    }
    return cells;
}
