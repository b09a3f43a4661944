// Styles come from styles.xml and content.xml's automatic styles: data styles become format words,
// cell styles (with their parents) bold, italic, underline, fill and font colour, column styles
// widths. A cell without a style of its own takes its column's default cell style, then its row's.
// Repeated rows and cells are placed one by one only inside A1:Z50; the rest is counted, so a row
// repeated a million times costs no more than one.
// Invariant: text is read as OpenDocument lays it out: runs of white space in a paragraph are one
// space, <text:s>, <text:tab> and <text:line-break> are the characters themselves, and paragraphs
// are lines.
#include "odsreader.h"

#include "cellvalues.h"
#include "losses.h"
#include "odfnames.h"
#include "package.h"
#include "xmlinput.h"

#include "model/geometry.h"
#include "model/numberformat.h"

#include <QHash>

#include <cmath>

namespace OdsReader {

namespace {

// The most repetitions of a row or cell taken from the file; larger counts are as many.
constexpr qint64 kMaxRepeat = qint64(1) << 30;
// Parent styles followed; a longer chain is a loop or a hostile file.
constexpr int kMaxParents = 16;

// With neither field set, the format needs no note, as for plain whole numbers. The flag other
// marks a format without a word here, which place() counts as lost.
struct DataStyle {
    QString word;
    bool other = false;
};

// What one style states itself. An empty optional means the style is silent and a parent may
// decide, unlike a stated false, which ends the search.
struct CellStyleEntry {
    QString parent;
    QString dataStyle;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    // The outer optional is empty when the style says nothing about fill, the inner one when it
    // says there is none. A transparent cell thus hides its parent's yellow instead of taking it.
    std::optional<std::optional<quint32>> fill; // set to nothing by "transparent"
    std::optional<quint32> color;
};

struct Look {
    QString word;
    bool otherFormat = false;
    CellStyle style;
};

// One cell element, which may stand for many columns. Either formula is set or raw holds the
// content; a cell that is only styled has neither.
struct Cell {
    qint64 col = 0;
    qint64 repeat = 1;
    QString styleName;
    QString raw;
    std::optional<FormulaSyntax::Reading> formula;
    QString word; // set by the value itself (a date)
    bool numeric = false;
};

// Takes just the form "#rrggbb": "#ff8000" gives 0xff8000, while "transparent", "#fff" and an
// empty text give nothing.
std::optional<quint32> colorOf(QStringView text)
{
    bool ok = false;
    const quint32 rgb = text.mid(1).toUInt(&ok, 16);
    return ok && text.size() == 7 && text.startsWith(QLatin1Char('#')) ? std::optional<quint32>(rgb) : std::nullopt;
}

// Missing, unreadable, zero and negative counts are all 1, so each element moves the position on.
// The limit of 2^30 keeps products in range: columns times rows is at most 2^60, which fits a
// qint64.
qint64 repeatOf(QStringView text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 1 ? std::min(n, kMaxRepeat) : 1;
}

// "PT12H30M00S" as a fraction of a day.
std::optional<double> durationOf(QStringView text)
{
    // Digits gather in number until a unit letter closes them: 12 * 3600 + 30 * 60 + 0 = 45000
    // seconds, about 0.5208 of a day. Hours may pass 24, so "PT36H" is 1.5.
    if (!text.startsWith(QLatin1String("PT")))
        return std::nullopt;
    double seconds = 0;
    QString number;
    for (QChar c : text.mid(2)) {
        const double unit = c == QLatin1Char('H') ? 3600 : c == QLatin1Char('M') ? 60 : c == QLatin1Char('S') ? 1 : 0;
        if (unit == 0) {
            number += c;
            continue;
        }
        bool ok = false;
        seconds += number.toDouble(&ok) * unit;
        if (!ok)
            return std::nullopt;
        number.clear();
    }
    return seconds / 86400;
}

// Reads one package, once. The style tables fill first and the sheets after, because lookOf()
// keeps its answers and would not see a style added later. Failures go to error, dropped content
// to losses.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : package(bytes) {}
    SheetFiles::Read read();

private:
    QByteArray partOf(const QString &name);
    // The first failure is kept, since later ones often follow from it. An empty text sets
    // nothing, so callers pass on an error() without testing it.
    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
    }
    void readStyles(XmlInput &xml);
    void readDataStyle(XmlInput &xml);
    void readStyle(XmlInput &xml);
    Look lookOf(const QString &styleName);
    void readTable(XmlInput &xml, SheetList::Sheet &sheet);
    void dropDefaultWidths(QList<SheetList::Sheet> &sheets) const;
    Cell readCell(XmlInput &xml, qint64 col);
    QString readParagraphs(XmlInput &xml);
    void place(const QList<Cell> &cells, qint64 row, qint64 rows, const QString &rowStyle,
               const QList<QString> &columnStyles, CellValues::SheetFill &fill);

    PackageReader package;
    Losses losses;
    QString error;
    QHash<QString, DataStyle> dataStyles;
    QHash<QString, CellStyleEntry> cellStyles;
    QHash<QString, int> columnWidths; // column style -> pixels
    std::optional<int> defaultWidth;
    QHash<int, qint64> widthUse; // columns of each width inside the sheets
    QHash<QString, Look> looks;
};

QByteArray Reader::partOf(const QString &name)
{
    const QByteArray bytes = package.part(name);
    if (bytes.isNull())
        fail(package.error());
    return bytes;
}

void Reader::readDataStyle(XmlInput &xml)
{
    const QString name = xml.attribute(Odf::kStyle, QLatin1String("name")).toString();
    const QString kind = xml.name().toString();
    DataStyle style;
    bool grouping = false;
    bool decimals = false;
    bool plain = true; // no scientific, fraction or text parts
    bool rupee = false;
    bool hasNumber = false;
    while (xml.next() && !(xml.isEnd() && xml.name() == kind)) {
        if (!xml.isStart())
            continue;
        if (xml.name() == QLatin1String("number")) {
            hasNumber = true;
            grouping = xml.attribute(Odf::kNumber, QLatin1String("grouping")) == QLatin1String("true");
            decimals = xml.attribute(Odf::kNumber, QLatin1String("decimal-places")).toInt() > 0;
        } else if (xml.name() == QLatin1String("currency-symbol")) {
            rupee = xml.attribute(Odf::kNumber, QLatin1String("country")) == Odf::kRupeeCountry;
            rupee = xml.text().contains(QChar(0x20B9)) || rupee;
        } else if (xml.name() == QLatin1String("scientific-number") || xml.name() == QLatin1String("fraction")) {
            plain = false;
        }
    }
    if (kind == QLatin1String("currency-style")) {
        style.word = rupee ? NumberFormat::Word::currency : QString();
        style.other = !rupee;
    } else if (kind == QLatin1String("percentage-style")) {
        style.word = NumberFormat::Word::percent;
    } else if (kind == QLatin1String("date-style")) {
        style.word = NumberFormat::Word::date;
    } else if (kind == QLatin1String("number-style")) {
        // Grouped whole numbers become comma. Grouping with two decimals, decimals alone, a
        // fraction or a style without a number part is other. An ungrouped whole number gets
        // neither, so it passes as unformatted and no loss is counted.
        if (plain && grouping && !decimals)
            style.word = NumberFormat::Word::comma;
        else
            style.other = !plain || grouping || decimals || !hasNumber;
    } else if (kind == QLatin1String("time-style")) {
        style.other = true;
    }
    // styles.xml is read before content.xml, so a name used in both ends up with the meaning
    // content.xml gives it.
    dataStyles.insert(name, style);
}

void Reader::readStyle(XmlInput &xml)
{
    const QString name = xml.attribute(Odf::kStyle, QLatin1String("name")).toString();
    const QString family = xml.attribute(Odf::kStyle, QLatin1String("family")).toString();
    const bool isDefault = xml.name() == QLatin1String("default-style");
    CellStyleEntry entry;
    entry.parent = xml.attribute(Odf::kStyle, QLatin1String("parent-style-name")).toString();
    entry.dataStyle = xml.attribute(Odf::kStyle, QLatin1String("data-style-name")).toString();
    const QString end = xml.name().toString();
    std::optional<int> width;
    while (xml.next() && !(xml.isEnd() && xml.name() == end)) {
        if (!xml.isStart())
            continue;
        if (xml.name() == QLatin1String("table-column-properties")) {
            width = CellValues::pixelsOfLength(xml.attribute(Odf::kStyle, QLatin1String("column-width")));
        } else if (xml.name() == QLatin1String("text-properties")) {
            // "normal" is stored as false, not left unset, so it overrides a bold parent. Numeric
            // weights count from 600: "700" is bold, "500" is not.
            const QStringView weight = xml.attribute(Odf::kFo, QLatin1String("font-weight"));
            if (!weight.isNull())
                entry.bold = weight == QLatin1String("bold") || weight.toInt() >= 600;
            const QStringView slant = xml.attribute(Odf::kFo, QLatin1String("font-style"));
            if (!slant.isNull())
                entry.italic = slant == QLatin1String("italic") || slant == QLatin1String("oblique");
            const QStringView underline = xml.attribute(Odf::kStyle, QLatin1String("text-underline-style"));
            if (!underline.isNull())
                entry.underline = underline != QLatin1String("none");
            const QStringView color = xml.attribute(Odf::kFo, QLatin1String("color"));
            if (!color.isNull())
                entry.color = colorOf(color);
        } else if (xml.name() == QLatin1String("table-cell-properties")) {
            const QStringView background = xml.attribute(Odf::kFo, QLatin1String("background-color"));
            if (!background.isNull())
                entry.fill = colorOf(background);
        }
    }
    if (family == QLatin1String("table-column")) {
        if (isDefault)
            defaultWidth = width;
        else if (width)
            columnWidths.insert(name, *width);
    } else if (family == QLatin1String("table-cell") && !isDefault) {
        cellStyles.insert(name, entry);
    }
}

// Used for both parts. In content.xml it stops on the start of the body and leaves the same reader
// in place for the sheets; a part without a body is read to its end.
void Reader::readStyles(XmlInput &xml)
{
    while (xml.next()) {
        if (!xml.isStart())
            continue;
        if (xml.namespaceUri() == Odf::kNumber && xml.name().endsWith(QLatin1String("-style")))
            readDataStyle(xml);
        else if (xml.name() == QLatin1String("style") || xml.name() == QLatin1String("default-style"))
            readStyle(xml);
        else if (xml.isStart(QLatin1String("body")))
            return;
    }
}

Look Reader::lookOf(const QString &styleName)
{
    if (const auto known = looks.constFind(styleName); known != looks.cend())
        return *known;
    // The style's own settings win over its parents'.
    CellStyleEntry merged;
    QString name = styleName;
    // An unknown or empty parent name ends the walk, and so does the sixteenth style, so two
    // styles naming each other as parents cannot hang it.
    for (int depth = 0; depth < kMaxParents && cellStyles.contains(name); ++depth) {
        const CellStyleEntry &e = cellStyles[name];
        if (merged.dataStyle.isEmpty())
            merged.dataStyle = e.dataStyle;
        // These tests ask whether a setting is known, not whether it is true. If a cell style says
        // not bold and its parent says bold, merged.bold holds false, which is a value, so the
        // parent's is not taken.
        merged.bold = merged.bold ? merged.bold : e.bold;
        merged.italic = merged.italic ? merged.italic : e.italic;
        merged.underline = merged.underline ? merged.underline : e.underline;
        merged.fill = merged.fill ? merged.fill : e.fill;
        merged.color = merged.color ? merged.color : e.color;
        name = e.parent;
    }
    Look look;
    const DataStyle data = dataStyles.value(merged.dataStyle);
    look.word = data.word;
    look.otherFormat = data.other;
    look.style.bold = merged.bold.value_or(false);
    look.style.italic = merged.italic.value_or(false);
    look.style.underline = merged.underline.value_or(false);
    look.style.fill = merged.fill.value_or(std::nullopt);
    look.style.color = merged.color;
    looks.insert(styleName, look);
    return look;
}

// Takes the reader from the cell's start element through its end. The depth is 1 between the
// cell's children and 2 or more inside a paragraph; branches that call skip() leave it alone,
// because the element's end goes with it.
QString Reader::readParagraphs(XmlInput &xml)
{
    QString text;
    QXmlStreamReader &r = xml.reader();
    bool first = true;
    // Inside a paragraph, whether white space met now is dropped: at its start, or after a space.
    bool dropSpace = true;
    int depth = 1; // the cell
    while (depth > 0 && !r.atEnd()) {
        r.readNext();
        if (!xml.check())
            return text;
        if (r.isEndElement()) {
            --depth;
            continue;
        }
        if (r.isCharacters() && depth >= 2) {
            for (QChar c : r.text()) {
                const bool space = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
                    || c == QLatin1Char('\r');
                // A run gives one space, and a paragraph's leading run none: two spaces, "a", a
                // line end, two spaces and "b" give "a b". One space at a paragraph's end stays.
                if (space && dropSpace)
                    continue;
                text += space ? QLatin1Char(' ') : c;
                dropSpace = space;
            }
            continue;
        }
        if (!r.isStartElement())
            continue;
        const QStringView name = r.name();
        // Tested before paragraphs, because a comment holds paragraphs of its own, which would
        // otherwise run into the cell's text.
        if (name == QLatin1String("annotation")) {
            losses.add(Losses::Comments);
            xml.skip();
        } else if (r.namespaceUri() == Odf::kDraw) {
            losses.add(Losses::Drawings);
            xml.skip();
        } else if (depth == 1 && (name == QLatin1String("p") || name == QLatin1String("h"))) {
            if (!first)
                text += QLatin1Char('\n');
            first = false;
            dropSpace = true;
            ++depth;
        } else if (name == QLatin1String("s")) {
            // The count is capped at a cell's longest text before the string is built; a claimed
            // 2^30 spaces would otherwise take two gigabytes.
            const qint64 count = repeatOf(r.attributes().value(Odf::kText, QLatin1String("c")));
            text += QString(int(std::min<qint64>(count, Geometry::kMaxCellText)), QLatin1Char(' '));
            dropSpace = false;
            xml.skip();
        } else if (name == QLatin1String("tab") || name == QLatin1String("line-break")) {
            text += name == QLatin1String("tab") ? QLatin1Char('\t') : QLatin1Char('\n');
            dropSpace = false;
            xml.skip();
        } else {
            ++depth; // a span, a link: its text is the cell's
        }
        if (text.size() > 2 * Geometry::kMaxCellText)
            text.truncate(2 * Geometry::kMaxCellText); // enough to tell that it was cut
    }
    return text;
}

// Builds a Cell without placing it. The typed value is preferred and the shown text stands in
// where that cannot be read, so a cell showing "50%" is read from its value, 0.5.
Cell Reader::readCell(XmlInput &xml, qint64 col)
{
    Cell cell;
    cell.col = col;
    const auto attr = [&](QLatin1String ns, const char *name) { return xml.attribute(ns, QLatin1String(name)); };
    cell.repeat = repeatOf(attr(Odf::kTable, "number-columns-repeated"));
    cell.styleName = attr(Odf::kTable, "style-name").toString();
    // The covered cells follow as elements of their own and are read like the others, so dropping
    // the merge moves nothing.
    if (repeatOf(attr(Odf::kTable, "number-columns-spanned")) > 1
        || repeatOf(attr(Odf::kTable, "number-rows-spanned")) > 1)
        losses.add(Losses::MergedCells);
    const QString formula = attr(Odf::kTable, "formula").toString();
    const QString type = attr(Odf::kOffice, "value-type").toString();
    const QString stringValue = attr(Odf::kOffice, "string-value").toString();
    const QString value = attr(Odf::kOffice, "value").toString();
    const QString dateValue = attr(Odf::kOffice, "date-value").toString();
    const QString timeValue = attr(Odf::kOffice, "time-value").toString();
    const QString booleanValue = attr(Odf::kOffice, "boolean-value").toString();
    // Comes after all attributes, as it moves the reader off the start element. It runs even where
    // the text goes unused, because it also brings the reader to the cell's end and counts
    // comments and drawings.
    const QString text = readParagraphs(xml);
    if (!formula.isEmpty()) {
        cell.formula = FormulaSyntax::fromOds(formula);
        cell.numeric = true;
    } else if (type == QLatin1String("float") || type == QLatin1String("percentage")
               || type == QLatin1String("currency")) {
        cell.raw = CellValues::numberText(value).value_or(text);
        cell.numeric = true;
    } else if (type == QLatin1String("date")) {
        // A date or time this program cannot count in days keeps the text the file shows.
        if (const auto serial = CellValues::serialOf(dateValue)) {
            cell.raw = CellValues::numberText(*serial);
            // Set here because the cell's style may lack a date format; place() prefers this word
            // to the style's.
            cell.word = NumberFormat::Word::date;
            cell.numeric = true;
        } else {
            cell.raw = text;
        }
    } else if (type == QLatin1String("time")) {
        const auto day = durationOf(timeValue);
        cell.raw = day ? CellValues::numberText(*day) : text;
        cell.numeric = day.has_value();
    } else if (type == QLatin1String("boolean")) {
        cell.raw = booleanValue == QLatin1String("true") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else {
        cell.raw = stringValue.isNull() ? text : stringValue;
    }
    return cell;
}

// Puts one row element's cells on its rows, then counts what fell outside. All repetitions come as
// one number, so a cell's loops never run past the sheet's own size.
void Reader::place(const QList<Cell> &cells, qint64 row, qint64 rows, const QString &rowStyle,
                   const QList<QString> &columnStyles, CellValues::SheetFill &fill)
{
    // Rows count from 0. With 50 rows, a row at 48 repeated 5 times has 2 inside; at 60 the
    // difference is negative and clamps to 0.
    const qint64 rowsInside = std::clamp<qint64>(Geometry::kRows - row, 0, rows);
    for (const Cell &cell : cells) {
        const bool hasContent = cell.formula || !cell.raw.isEmpty();
        const qint64 colsInside = std::clamp<qint64>(Geometry::kColumns - cell.col, 0, cell.repeat);
        for (qint64 c = cell.col; c < cell.col + colsInside; ++c) {
            QString styleName = cell.styleName;
            // The column's style goes before the row's. For a column the file did not describe,
            // value() gives an empty name, so the row's style is tried next.
            if (styleName.isEmpty())
                styleName = columnStyles.value(c);
            if (styleName.isEmpty())
                styleName = rowStyle;
            const Look look = lookOf(styleName);
            for (qint64 r = row; r < row + rowsInside; ++r) {
                const QString raw = cell.formula ? CellValues::formulaRead(*cell.formula, losses) : cell.raw;
                if (look.otherFormat && cell.numeric && hasContent)
                    losses.add(Losses::Formats);
                fill.put(r, c, raw, cell.word.isEmpty() ? look.word : cell.word, look.style);
            }
        }
        if (hasContent) {
            // A filled cell at column 25, repeated 3 times in a row repeated 100 times from row 0,
            // covers 300 cells with 1 * 50 inside: 250 are left out. Blank cells are not counted,
            // or mere padding up to a sheet's edge would be reported as lost.
            const qint64 outside = cell.repeat * rows - colsInside * rowsInside;
            if (outside > 0)
                fill.leaveOut(outside);
        }
    }
}

// Elements not named here are entered rather than skipped, so rows inside a header or group
// element are found like the rest. Columns must come before rows, as they do in OpenDocument,
// since place() uses their styles.
void Reader::readTable(XmlInput &xml, SheetList::Sheet &sheet)
{
    CellValues::SheetFill fill(sheet, losses);
    QList<QString> columnStyles; // default cell style of each column inside the sheet
    qint64 col = 0;
    qint64 row = 0;
    while (xml.next() && !xml.isEnd(QLatin1String("table"))) {
        if (!xml.isStart())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("table-column")) {
            const qint64 repeat = repeatOf(xml.attribute(Odf::kTable, QLatin1String("number-columns-repeated")));
            const QString cellStyle = xml.attribute(Odf::kTable, QLatin1String("default-cell-style-name")).toString();
            const auto known = columnWidths.constFind(
                xml.attribute(Odf::kTable, QLatin1String("style-name")).toString());
            const std::optional<int> width = known == columnWidths.cend() ? std::nullopt : std::optional<int>(*known);
            for (qint64 c = col; c < std::min<qint64>(col + repeat, Geometry::kColumns); ++c) {
                // Appended even when empty, so that an index in the list stays the column number.
                columnStyles.append(cellStyle);
                if (width) {
                    fill.setWidth(c, *width);
                    ++widthUse[*width];
                }
            }
            // The position may pass the sheet's edge; the cap keeps the sum from overflowing
            // however many elements follow.
            col = std::min(col + repeat, kMaxRepeat);
        } else if (name == QLatin1String("table-row")) {
            const qint64 rows = repeatOf(xml.attribute(Odf::kTable, QLatin1String("number-rows-repeated")));
            const QString rowStyle = xml.attribute(Odf::kTable, QLatin1String("default-cell-style-name")).toString();
            QList<Cell> cells;
            qint64 at = 0;
            while (xml.next() && !xml.isEnd(QLatin1String("table-row"))) {
                // Covered cells take up their columns too; leaving them out would shift the later
                // cells of the row to the left.
                if (xml.isStart(QLatin1String("table-cell")) || xml.isStart(QLatin1String("covered-table-cell"))) {
                    cells.append(readCell(xml, at));
                    at = std::min(at + cells.last().repeat, kMaxRepeat);
                }
            }
            place(cells, row, rows, rowStyle, columnStyles, fill);
            row = std::min(row + rows, kMaxRepeat);
        } else if (xml.namespaceUri() == Odf::kDraw && name != QLatin1String("g")) {
            // A group is entered instead of counted, so the pictures and shapes directly in it are
            // counted one by one.
            losses.add(Losses::Drawings);
            xml.skip();
        }
    }
}

// Files give columns the default width too; only other widths are a user's. The default is the
// one a default-style names or, without one, the width that more columns have than any other
// (at least two): programs write the default for every column up to the last used one.
void Reader::dropDefaultWidths(QList<SheetList::Sheet> &sheets) const
{
    int width = defaultWidth.value_or(0); // 0 for none: a width is at least 1
    if (!defaultWidth) {
        // Starting at 1, a width needs two columns to win. A tie gives 0 until a larger count
        // replaces it: with 64 pixels on 20 columns and 120 on 3, 64 is the default; with 5
        // columns each, none is, whatever order the hash gives.
        qint64 most = 1;
        for (auto it = widthUse.cbegin(); it != widthUse.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                width = it.key();
            } else if (it.value() == most) {
                width = 0;
            }
        }
    }
    if (width == 0)
        return;
    for (SheetList::Sheet &sheet : sheets)
        sheet.widths.removeIf([width](QHash<int, int>::iterator it) { return it.value() == width; });
}

// The checks go from the package to its media type to the content part, so the message names the
// first thing wrong. Then come styles.xml, the styles in content.xml and the sheets that use both.
SheetFiles::Read Reader::read()
{
    SheetFiles::Read result;
    if (!package.error().isEmpty()) {
        result.error = QStringLiteral("This is not an .ods file: ") + package.error() + QLatin1Char('.');
        return result;
    }
    // A package without this part is still read. The type is compared by its beginning, so
    // spreadsheet templates, whose type adds "-template", are accepted.
    if (package.contains(QStringLiteral("mimetype"))) {
        const QByteArray type = partOf(QStringLiteral("mimetype")).trimmed();
        if (!type.startsWith(Odf::kMediaType.data())) {
            result.error = QStringLiteral("This is not an .ods spreadsheet: it says it is %1.")
                               .arg(QString::fromUtf8(type.left(100)));
            return result;
        }
    }
    if (!package.contains(QStringLiteral("content.xml"))) {
        result.error = QStringLiteral("This is not an .ods file: it holds no content part.");
        return result;
    }
    if (package.contains(QStringLiteral("styles.xml"))) {
        XmlInput styles(partOf(QStringLiteral("styles.xml")), QStringLiteral("styles.xml"));
        readStyles(styles);
        fail(styles.error());
    }
    QList<SheetList::Sheet> sheets;
    XmlInput xml(partOf(QStringLiteral("content.xml")), QStringLiteral("content.xml"));
    // The reader is left at the body, and the loop below goes on from there; an earlier failure
    // skips both.
    if (error.isEmpty())
        readStyles(xml);
    while (error.isEmpty() && xml.next()) {
        if (!xml.isStart(QLatin1String("table")) || xml.namespaceUri() != Odf::kTable)
            continue;
        // The loop goes on past the limit, so that each further sheet is counted.
        if (sheets.size() == SheetList::kMaxSheets) {
            losses.add(Losses::SheetsBeyond);
            xml.skip();
            continue;
        }
        SheetList::Sheet sheet;
        sheet.name = xml.attribute(Odf::kTable, QLatin1String("name")).toString();
        readTable(xml, sheet);
        sheets.append(sheet);
    }
    fail(xml.error());
    // Waits for all sheets, because the commonest width is counted across them.
    dropDefaultWidths(sheets);
    return CellValues::readResult(sheets, losses, error, QStringLiteral(".ods"), QStringLiteral("spreadsheet table"));
}

} // namespace

// Each call has its own Reader, so no styles or counts carry over from another file.
SheetFiles::Read read(const QByteArray &bytes)
{
    return Reader(bytes).read();
}

} // namespace OdsReader
