// The workbook content: writing the cell map as one sheet, and reading the first sheet back into
// a cell map. Reading is lenient: member names are searched for a cell key, only the sheet's own
// rows and columns load, and a "v" of any JSON type becomes text.
#include "workbook.h"
#include "geometry.h"

#include <QJsonArray>
#include <QRegularExpression>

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
    static const QRegularExpression keyRe(QStringLiteral("([A-Z]+)(\\d+)"));
    QHash<QString, QString> cells;
    const QJsonArray sheets = content.value(QStringLiteral("sheets")).toArray();
    if (sheets.isEmpty())
        return cells;
    const QJsonObject members = sheets.first().toObject().value(QStringLiteral("cells")).toObject();
    // QJsonObject keeps its keys sorted, so of several names for one cell the last sorted wins.
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        const QRegularExpressionMatch m = keyRe.match(it.key());
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int row = m.capturedView(2).toInt(&ok);
        if (!ok || row < 1 || row > Geometry::kRows)
            continue;
        const int col = m.capturedView(1).front().unicode() - u'A'; // further letters are ignored
        cells.insert(cellKey(row - 1, col), cellText(it.value()));
    }
    return cells;
}
