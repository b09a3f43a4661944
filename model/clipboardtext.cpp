#include "clipboardtext.h"

#include <algorithm>

namespace {
bool endsField(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString quoted(const QString &field)
{
    const bool needsQuotes = std::any_of(field.begin(), field.end(),
                                         [](QChar c) { return endsField(c) || c == QLatin1Char('"'); });
    if (!needsQuotes)
        return field;
    QString doubled = field;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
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
    QString out;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &field : row)
            fields << quoted(field);
        out += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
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
