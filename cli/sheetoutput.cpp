// The shown texts and their three layouts. "Used" means a non-empty raw text, so a formula whose
// result is empty still counts and still appears under its key.
#include "sheetoutput.h"
#include "model/csv.h"
#include "model/sheetmodel.h"

namespace {
QString jsonString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// A line break or tab inside a cell would tear the table apart; the table is for reading, the
// JSON and CSV layouts keep the text exact.
QString oneLine(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return out;
}

// Columns line up by characters, not by UTF-16 units, so a character outside the BMP counts once.
int width(const QString &s)
{
    int n = 0;
    for (const QChar c : s)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

QString padded(const QString &s, int to)
{
    return s + QString(qMax(0, to - width(s)), QLatin1Char(' '));
}
} // namespace

SheetOutput::SheetOutput(SheetModel &model) : model(model)
{
    model.recompute();
    const QRect used = model.usedArea();
    lastRow = used.bottom();
    lastCol = used.right();
}

const QString &SheetOutput::shownAt(int row, int col) const
{
    return model.shown(row, col);
}

bool SheetOutput::isUsed(int row, int col) const
{
    return !model.shownRaw(row, col).isEmpty();
}

QString SheetOutput::json() const
{
    QStringList members;
    for (int row = 0; row < Geometry::kRows; ++row)
        for (int col = 0; col < Geometry::kColumns; ++col)
            if (isUsed(row, col))
                members << jsonString(cellKey(row, col)) + QLatin1Char(':') + jsonString(shownAt(row, col));
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QStringLiteral("}\n");
}

QString SheetOutput::csv() const
{
    return Csv::write(model.shownArea(model.usedArea()));
}

QString SheetOutput::table() const
{
    if (lastRow < 0)
        return QString();
    const int numberWidth = QString::number(lastRow + 1).size();
    QList<int> widths;
    for (int col = 0; col <= lastCol; ++col) {
        int w = 1; // the column letter
        for (int row = 0; row <= lastRow; ++row)
            w = qMax(w, width(oneLine(shownAt(row, col))));
        widths << w;
    }
    const QString gap = QStringLiteral("  ");
    QStringList lines;
    QString header = QString(numberWidth, QLatin1Char(' '));
    for (int col = 0; col <= lastCol; ++col)
        header += gap + padded(Geometry::columnLetter(col), widths[col]);
    lines << header;
    for (int row = 0; row <= lastRow; ++row) {
        QString line = QString::number(row + 1).rightJustified(numberWidth);
        for (int col = 0; col <= lastCol; ++col)
            line += gap + padded(oneLine(shownAt(row, col)), widths[col]);
        lines << line;
    }
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
            --end;
        line.truncate(end);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
