#include "clipboardtext.h"

#include "csv.h"

namespace {
bool endsField(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The quoted field that opens at `at`, and where it ends; nothing when its closing quote is
// missing or is followed by more text, in which case the field is read as written.
bool readQuoted(const QString &text, qsizetype &at, QString &field)
{
    QString value;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('"')) {
            value += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
            value += QLatin1Char('"');
            ++i;
        } else {
            if (i + 1 < text.size() && !endsField(text.at(i + 1)))
                return false;
            field = value;
            at = i + 1;
            return true;
        }
    }
    return false;
}
} // namespace

QString ClipboardText::encode(const QList<QStringList> &rows)
{
    return Csv::write(rows, QLatin1Char('\t'));
}

QList<QStringList> ClipboardText::decode(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    qsizetype at = 0;
    while (at < text.size()) {
        QString field;
        if (text.at(at) != QLatin1Char('"') || !readQuoted(text, at, field)) {
            const qsizetype start = at;
            while (at < text.size() && !endsField(text.at(at)))
                ++at;
            field = text.mid(start, at - start);
        }
        row << field;
        if (at == text.size())
            break;
        if (text.at(at) == QLatin1Char('\t')) {
            ++at;
            if (at == text.size())
                row << QString(); // a tab at the very end opens one last, empty field
            continue;
        }
        at += text.mid(at, 2) == QLatin1String("\r\n") ? 2 : 1;
        rows << row;
        row.clear();
    }
    if (!row.isEmpty())
        rows << row;
    return rows;
}
