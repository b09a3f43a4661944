// CSV reading as Import CSV does it: lines end at "\r?\n", empty lines count for nothing, and a
// quote may open anywhere in a field. Reading stops at the last line that is needed. Writing quotes
// only the fields that need it, so a plain table stays plain.
#include "csv.h"

#include <QIODevice>
#include <QSaveFile>

#include <algorithm>

// One pass in which quoted tells whether a comma splits the line or is text. The quotes themselves
// are dropped: a"b,c"d, gives ab,cd and then an empty field. A quote left open takes the rest of
// the line, commas included, into its field.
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
                // Steps over the second quote of the pair, which would otherwise be taken as the
                // closing one.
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
    // The last field has no comma after it to store it, so it is stored here; an empty line
    // therefore gives one empty field.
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
        // A skipped line neither counts towards maxRows nor leaves a gap: in the lines "a", "" and
        // "b", b becomes the second row. A line of blanks or commas still counts.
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
            // Trimming comes before the cut, so blanks around the text take nothing from its
            // allowed length.
            const QString field = fields[col].trimmed().left(Geometry::kMaxCellText);
            if (field.isEmpty())
                cells.remove(cellKey(row, col));
            else
                cells.insert(cellKey(row, col), field);
        }
    }
    return rows.size();
}

QString Csv::write(const QList<QStringList> &rows, QChar separator)
{
    const auto needsQuotes = [separator](QChar c) {
        return c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    QString out;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &field : row) {
            if (std::none_of(field.begin(), field.end(), needsQuotes)) {
                fields << field;
                continue;
            }
            QString doubled = field;
            doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            fields << QLatin1Char('"') + doubled + QLatin1Char('"');
        }
        out += fields.join(separator) + QLatin1Char('\n');
    }
    return out;
}

Csv::Saved Csv::save(const QString &path, const QList<QStringList> &rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {0, file.errorString()};
    const QByteArray bytes = write(rows).toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // The message is taken first, since cancelling the write sets an error of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return {0, error};
    }
    // Until this succeeds the old file stands; an error while flushing or renaming shows up only
    // here.
    if (!file.commit())
        return {0, file.errorString()};
    return {int(rows.size()), QString()};
}
