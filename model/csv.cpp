// CSV reading as Import CSV does it: lines end at "\r?\n", empty lines count for nothing, and a
// quote may open anywhere in a field. Reading stops at the last line that is needed.
#include "csv.h"

#include <QIODevice>

QStringList Csv::splitLine(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                field += c;
            } else if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

QList<QStringList> Csv::readRows(QIODevice &device, int maxRows)
{
    QList<QStringList> rows;
    while (rows.size() < maxRows && !device.atEnd()) {
        QByteArray bytes = device.readLine();
        if (bytes.endsWith('\n')) {
            bytes.chop(1);
            if (bytes.endsWith('\r'))
                bytes.chop(1);
        }
        if (bytes.isEmpty())
            continue;
        rows.append(splitLine(QString::fromUtf8(bytes)));
    }
    return rows;
}

int Csv::importInto(QIODevice &device, QHash<QString, QString> &cells)
{
    const QList<QStringList> rows = readRows(device, Geometry::kRows);
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList &fields = rows[row];
        for (int col = 0; col < fields.size() && col < Geometry::kColumns; ++col) {
            const QString field = fields[col].trimmed().left(Geometry::kMaxCellText);
            if (field.isEmpty())
                cells.remove(cellKey(row, col));
            else
                cells.insert(cellKey(row, col), field);
        }
    }
    return rows.size();
}
