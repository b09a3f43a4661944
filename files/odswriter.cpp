// Each distinct look (format word and style) of a cell becomes one automatic cell style, each
// distinct column width one column style. Formulas carry no cached value, so a program that opens
// the file computes them.
// Invariant: a text reads back as written: spaces that OpenDocument would collapse go as
// <text:s>, tabs as <text:tab>, lines as paragraphs; characters XML 1.0 cannot carry are left out
// and counted.
#include "odswriter.h"

#include "cellvalues.h"
#include "losses.h"
#include "odfnames.h"
#include "package.h"
#include "xmloutput.h"

#include "model/geometry.h"
#include "model/numberformat.h"

#include <QHash>
#include <QXmlStreamWriter>

namespace OdsWriter {

namespace {

const QString kForbiddenInNames = QStringLiteral("[]*?:/\\");
// No length limit of the format; this keeps a name readable in any program's tabs.
constexpr int kMaxNameLength = 255;
// Written on the content, the styles, the manifest and the manifest's entry for the package
// itself, so all of them state the same version.
const QString kVersion = QStringLiteral("1.2");

// The mask drops anything above the low 24 bits, which would otherwise make more than six digits,
// and the zero fill keeps leading zeros: 0xFF00AB12 becomes #00ab12.
QString colorText(quint32 rgb)
{
    return QLatin1Char('#') + QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// A truth value shows as TRUE or FALSE only with a data style that says so.
const QString kTruthStyle = QStringLiteral("N-truth");

// The data style of each format word, by the word.
QString dataStyleOf(const QString &word)
{
    // An empty word gives an empty name, which cellStyleOf and writeStyles take as "no data
    // style". A new format word also needs its style in writeDataStyles, or cells would refer to a
    // name that is not defined.
    return word.isEmpty() ? QString() : QStringLiteral("N-") + word;
}

// Builds one file and is used once: write() settles the table names, then contentPart() goes over
// the sheets twice, first to collect looks and widths, then to write. The style methods number
// what they are asked for by first request, so both passes must ask for the same things.
class Writer {
public:
    Writer(const QList<SheetList::Sheet> &sheets, Losses &losses) : sheets(sheets), losses(losses) {}
    QByteArray write();

private:
    QByteArray contentPart();
    void writeStyles(QXmlStreamWriter &xml);
    void writeDataStyles(QXmlStreamWriter &xml);
    void writeTable(QXmlStreamWriter &xml, const SheetList::Sheet &sheet, const QString &name);
    void writeCell(QXmlStreamWriter &xml, const SheetList::Sheet &sheet, const QString &key);
    void writeText(QXmlStreamWriter &xml, const QString &text);
    // The names of the automatic styles, made the first time they are asked for.
    QString cellStyleOf(const Workbook::Data &data, const QString &key);
    QString columnStyleOf(int width);

    // Held by reference, as losses is, so both must outlive the writer.
    const QList<SheetList::Sheet> &sheets;
    Losses &losses;
    // Parallel to sheets by index and filled at the start of write(). Table elements and the sheet
    // names inside formulas both come from here, so they agree.
    QStringList names;
    // Grows in step with looks: each new entry here goes with one appended there, and the number
    // in the name is the position in looks plus one.
    QHash<QString, QString> cellStyleNames; // look -> style name
    struct Look {
        QString dataStyle;
        CellStyle style;
    };
    QList<Look> looks; // in the order of their names ce1, ce2, ...
    QList<int> widths; // of column styles co1, co2, ...
};

QString Writer::columnStyleOf(int width)
{
    // A linear search, where the position is the identity: with widths 80 and 120 collected, 120
    // is at index 1 and gives co2. Entries must not be moved or removed, as writeStyles rebuilds
    // the names from the positions.
    qsizetype at = widths.indexOf(width);
    if (at < 0) {
        widths.append(width);
        at = widths.size() - 1;
    }
    return QStringLiteral("co%1").arg(at + 1);
}

// A cell's look: its format word's data style (a truth value's own when it has none) and its style.
QString Writer::cellStyleOf(const Workbook::Data &data, const QString &key)
{
    // A key without an entry yields a default style, and likewise an empty word and an empty cell
    // text below, so cells with only some of the three need no special case.
    const CellStyle style = data.styles.value(key);
    QString dataStyle = dataStyleOf(data.formats.value(key));
    // The format word wins: a truth value that carries a word keeps that word's data style.
    if (dataStyle.isEmpty() && CellValues::kindOf(data.cells.value(key)) == CellValues::Kind::Truth)
        dataStyle = kTruthStyle;
    // An empty name tells writeCell to leave the style attribute out.
    if (dataStyle.isEmpty() && style.isPlain())
        return QString();
    // The key spells out everything that makes two looks differ. Colours are widened to 64 bits so
    // that -1 can mean "none" without clashing with a colour; black is 0. A bold cell with fill
    // 0xFF0000, no data style and no text colour gives "/100/16711680/-1".
    const QString look = QStringLiteral("%1/%2%3%4/%5/%6")
                             .arg(dataStyle)
                             .arg(style.bold)
                             .arg(style.italic)
                             .arg(style.underline)
                             .arg(style.fill ? qint64(*style.fill) : -1)
                             .arg(style.color ? qint64(*style.color) : -1);
    if (const auto it = cellStyleNames.constFind(look); it != cellStyleNames.cend())
        return *it;
    // Appended before the name is made, so the new size is already the number counted from one.
    looks.append({dataStyle, style});
    return cellStyleNames[look] = QStringLiteral("ce%1").arg(looks.size());
}

// The data styles are a fixed set, written whether or not a cell uses them, so a look may name one
// without registering it first.
void Writer::writeDataStyles(QXmlStreamWriter &xml)
{
    // Attributes written after an empty element still belong to it until the next content. Equal
    // decimal-places and min-decimal-places keep trailing zeros, so with two places 2.5 shows as
    // 2.50.
    const auto number = [&](int decimals, bool grouping) {
        xml.writeEmptyElement(Odf::kNumber, QStringLiteral("number"));
        xml.writeAttribute(Odf::kNumber, QStringLiteral("decimal-places"), QString::number(decimals));
        xml.writeAttribute(Odf::kNumber, QStringLiteral("min-decimal-places"), QString::number(decimals));
        xml.writeAttribute(Odf::kNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
        if (grouping)
            xml.writeAttribute(Odf::kNumber, QStringLiteral("grouping"), QStringLiteral("true"));
    };
    // Leaves the element open; each use below must close it after adding its parts.
    const auto start = [&](const char *element, const QString &word) {
        xml.writeStartElement(Odf::kNumber, QString::fromLatin1(element));
        xml.writeAttribute(Odf::kStyle, QStringLiteral("name"), dataStyleOf(word));
    };
    start("currency-style", NumberFormat::Word::currency);
    // The parts of a data style show in the order they are written, so the symbol stands before
    // the amount.
    xml.writeStartElement(Odf::kNumber, QStringLiteral("currency-symbol"));
    xml.writeAttribute(Odf::kNumber, QStringLiteral("language"), QStringLiteral("en"));
    xml.writeAttribute(Odf::kNumber, QStringLiteral("country"), Odf::kRupeeCountry);
    xml.writeCharacters(QStringLiteral("\u20B9"));
    xml.writeEndElement();
    number(2, true);
    xml.writeEndElement();
    // A percentage style shows the value times a hundred, so the cell keeps the fraction: 0.125
    // shows as 12.50%. The sign is a literal text that has to be added here.
    start("percentage-style", NumberFormat::Word::percent);
    number(2, false);
    xml.writeTextElement(Odf::kNumber, QStringLiteral("text"), QStringLiteral("%"));
    xml.writeEndElement();
    // Only the display is rounded: 1234.6 shows as 1,235 while the cell keeps its value.
    start("number-style", NumberFormat::Word::comma);
    number(0, true);
    xml.writeEndElement();
    // Written without the start helper, because kTruthStyle is already the full name and the
    // helper would put the prefix on again.
    xml.writeStartElement(Odf::kNumber, QStringLiteral("boolean-style"));
    xml.writeAttribute(Odf::kStyle, QStringLiteral("name"), kTruthStyle);
    xml.writeEmptyElement(Odf::kNumber, QStringLiteral("boolean"));
    xml.writeEndElement();
    start("date-style", NumberFormat::Word::date);
    // A dash in the list becomes literal text, the others become date parts. The long form gives a
    // four-digit year and two-digit month and day, as in 2024-03-05.
    for (const char *part : {"year", "-", "month", "-", "day"}) {
        if (part[0] == '-') {
            xml.writeTextElement(Odf::kNumber, QStringLiteral("text"), QStringLiteral("-"));
            continue;
        }
        xml.writeEmptyElement(Odf::kNumber, QString::fromLatin1(part));
        xml.writeAttribute(Odf::kNumber, QStringLiteral("style"), QStringLiteral("long"));
    }
    xml.writeEndElement();
}

// Writes what the first pass of contentPart collected. A look or width first asked for after this
// call would get a name with no style behind it.
void Writer::writeStyles(QXmlStreamWriter &xml)
{
    xml.writeStartElement(Odf::kOffice, QStringLiteral("automatic-styles"));
    writeDataStyles(xml);
    for (qsizetype i = 0; i < widths.size(); ++i) {
        xml.writeStartElement(Odf::kStyle, QStringLiteral("style"));
        // Must form the same name as columnStyleOf; the cell styles below have the same tie to
        // cellStyleOf.
        xml.writeAttribute(Odf::kStyle, QStringLiteral("name"), QStringLiteral("co%1").arg(i + 1));
        xml.writeAttribute(Odf::kStyle, QStringLiteral("family"), QStringLiteral("table-column"));
        xml.writeEmptyElement(Odf::kStyle, QStringLiteral("table-column-properties"));
        xml.writeAttribute(Odf::kStyle, QStringLiteral("column-width"), CellValues::lengthOf(widths[i]));
        xml.writeEndElement();
    }
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const Look &look = looks[i];
        xml.writeStartElement(Odf::kStyle, QStringLiteral("style"));
        xml.writeAttribute(Odf::kStyle, QStringLiteral("name"), QStringLiteral("ce%1").arg(i + 1));
        xml.writeAttribute(Odf::kStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        if (!look.dataStyle.isEmpty())
            xml.writeAttribute(Odf::kStyle, QStringLiteral("data-style-name"), look.dataStyle);
        // The fill belongs to the cell and the rest to its text, so they go into separate property
        // elements, each left out when it has nothing to say.
        if (look.style.fill) {
            xml.writeEmptyElement(Odf::kStyle, QStringLiteral("table-cell-properties"));
            xml.writeAttribute(Odf::kFo, QStringLiteral("background-color"), colorText(*look.style.fill));
        }
        if (look.style.bold || look.style.italic || look.style.underline || look.style.color) {
            xml.writeEmptyElement(Odf::kStyle, QStringLiteral("text-properties"));
            if (look.style.bold)
                xml.writeAttribute(Odf::kFo, QStringLiteral("font-weight"), QStringLiteral("bold"));
            if (look.style.italic)
                xml.writeAttribute(Odf::kFo, QStringLiteral("font-style"), QStringLiteral("italic"));
            // The style attribute turns the line on; the other two let its thickness and colour
            // follow the font.
            if (look.style.underline) {
                xml.writeAttribute(Odf::kStyle, QStringLiteral("text-underline-style"), QStringLiteral("solid"));
                xml.writeAttribute(Odf::kStyle, QStringLiteral("text-underline-width"), QStringLiteral("auto"));
                xml.writeAttribute(Odf::kStyle, QStringLiteral("text-underline-color"), QStringLiteral("font-color"));
            }
            if (look.style.color)
                xml.writeAttribute(Odf::kFo, QStringLiteral("color"), colorText(*look.style.color));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// Collects plain characters in run and writes them out before each space or tab element, so that
// text and elements keep their order. It adds child elements, so the caller must have written all
// attributes of the cell by then.
void Writer::writeText(QXmlStreamWriter &xml, const QString &text)
{
    bool dropped = false;
    // Empty pieces are kept: "a\n\nb" gives three paragraphs with an empty one in the middle, and
    // an empty text gives one empty paragraph.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        xml.writeStartElement(Odf::kText, QStringLiteral("p"));
        QString run;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char(' ')) {
                // Counts the whole stretch of spaces from here, this one included.
                qsizetype n = 1;
                while (i + n < line.size() && line.at(i + n) == QLatin1Char(' '))
                    ++n;
                // One space stays a character where it cannot collapse; the others are counted.
                const bool first = run.isEmpty() && i == 0;
                if (!first)
                    run += c;
                // At the start of a line all spaces are counted, elsewhere all but one. "a   b"
                // has n = 3, so one space stays in run and two go into the element; "  x" puts
                // both into it; "a b" leaves nothing to count and needs no element.
                const qsizetype counted = first ? n : n - 1;
                if (counted > 0) {
                    xml.writeCharacters(run);
                    run.clear();
                    xml.writeEmptyElement(Odf::kText, QStringLiteral("s"));
                    // Without the count attribute the element stands for one space.
                    if (counted > 1)
                        xml.writeAttribute(Odf::kText, QStringLiteral("c"), QString::number(counted));
                }
                // Lands on the last space of the stretch, and the loop's own step moves past it:
                // from i = 1 with n = 3 to 3, then 4.
                i += n - 1;
            } else if (c == QLatin1Char('\t')) {
                xml.writeCharacters(run);
                run.clear();
                xml.writeEmptyElement(Odf::kText, QStringLiteral("tab"));
            } else if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
                // Tab and newline were dealt with before, so this takes the other codes below
                // 0x20, the carriage return included: "a\r\nb" becomes the paragraphs "a" and "b".
                // The loss is reported once per text, however many characters went.
                dropped = true;
            } else {
                run += c;
            }
        }
        // Whatever was collected since the last space or tab element.
        xml.writeCharacters(run);
        xml.writeEndElement();
    }
    if (dropped)
        losses.add(Losses::ControlCharacters);
}

// The kind of the cell's text picks the value type and the format word refines it for numbers. All
// attributes have to come before writeText, since the start tag is closed once a paragraph begins.
void Writer::writeCell(QXmlStreamWriter &xml, const SheetList::Sheet &sheet, const QString &key)
{
    const Workbook::Data &data = sheet;
    QString raw = data.cells.value(key);
    const QString word = data.formats.value(key);
    xml.writeStartElement(Odf::kTable, QStringLiteral("table-cell"));
    // Finds the name given in the first pass, as contentPart went over the same used places.
    const QString style = cellStyleOf(data, key);
    if (!style.isEmpty())
        xml.writeAttribute(Odf::kTable, QStringLiteral("style-name"), style);
    const auto valueType = [&](const QString &type) {
        xml.writeAttribute(Odf::kOffice, QStringLiteral("value-type"), type);
    };
    CellValues::Kind kind = CellValues::kindOf(raw);
    if (kind == CellValues::Kind::Formula) {
        // Sheets may be written under other names than they have in the workbook, so references
        // are changed before the formula is translated.
        raw = SheetList::renamedIn(raw, sheets, names);
        if (const std::optional<QString> formula = FormulaSyntax::toOds(raw)) {
            xml.writeAttribute(Odf::kTable, QStringLiteral("formula"), *formula);
            // As Empty, the cell matches none of the branches below and so gets neither a value
            // nor a text.
            kind = CellValues::Kind::Empty;
        } else {
            // A formula that cannot be translated goes on as Text and is written as a string, with
            // the sheet names already replaced.
            losses.add(Losses::FormulasAsText);
            kind = CellValues::Kind::Text;
        }
    }
    if (kind == CellValues::Kind::Number) {
        const double x = CellValues::numberOf(raw);
        if (word == NumberFormat::Word::date) {
            valueType(QStringLiteral("date"));
            xml.writeAttribute(Odf::kOffice, QStringLiteral("date-value"), CellValues::isoDateOf(x));
        } else {
            // Any other word, or none, is a plain float; grouping such as that of the comma word
            // comes from the cell style alone.
            valueType(word == NumberFormat::Word::currency      ? QStringLiteral("currency")
                          : word == NumberFormat::Word::percent ? QStringLiteral("percentage")
                                                                : QStringLiteral("float"));
            if (word == NumberFormat::Word::currency)
                xml.writeAttribute(Odf::kOffice, QStringLiteral("currency"), Odf::kRupeeCode);
            xml.writeAttribute(Odf::kOffice, QStringLiteral("value"), CellValues::numberText(x));
        }
        // The paragraph holds the text as the workbook has it, not as formatted; the number itself
        // travels in the attribute above.
        writeText(xml, raw);
    } else if (kind == CellValues::Kind::Truth) {
        valueType(QStringLiteral("boolean"));
        // The workbook may hold the word in any letter case; the attribute takes it in lower case
        // and the paragraph in capitals.
        const bool value = raw.toUpper() == QLatin1String("TRUE");
        xml.writeAttribute(Odf::kOffice, QStringLiteral("boolean-value"),
                           value ? QStringLiteral("true") : QStringLiteral("false"));
        writeText(xml, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    } else if (kind == CellValues::Kind::Text || kind == CellValues::Kind::Error) {
        // An error has no value type of its own here and is kept as its text.
        valueType(QStringLiteral("string"));
        writeText(xml, raw);
    }
    xml.writeEndElement();
}

// Writes the sparse sheet as a full grid in which gaps are shortened to repeated rows and cells.
// Position comes only from order, so each skipped column, row or cell must still be accounted for.
void Writer::writeTable(QXmlStreamWriter &xml, const SheetList::Sheet &sheet, const QString &name)
{
    xml.writeStartElement(Odf::kTable, QStringLiteral("table"));
    xml.writeAttribute(Odf::kTable, QStringLiteral("name"), name);
    // Columns up to the last one with a width of its own; at least one, as the format asks.
    int lastWidth = 0;
    // Keys are columns counted from zero, so one is added to make a count: widths on columns 0 and
    // 3 give four column elements, the middle two without a style.
    for (auto it = sheet.widths.cbegin(); it != sheet.widths.cend(); ++it)
        lastWidth = std::max(lastWidth, it.key() + 1);
    for (int col = 0; col < std::max(lastWidth, 1); ++col) {
        xml.writeEmptyElement(Odf::kTable, QStringLiteral("table-column"));
        if (!sheet.widths.contains(col))
            continue;
        xml.writeAttribute(Odf::kTable, QStringLiteral("style-name"), columnStyleOf(sheet.widths.value(col)));
    }
    // The loop below needs these by ascending row and, within a row, by ascending column. A place
    // behind the current row would never be matched, and the loop would not end.
    const QList<SheetList::Place> places = SheetList::usedPlaces(sheet);
    int row = 0;
    qsizetype at = 0;
    // The body runs at least once, so a sheet with no used places still gets a row.
    do {
        const int nextRow = at < places.size() ? places[at].row : row;
        // row is the next row not yet written. With places in rows 0 and 5 it is 1 after the first
        // turn, so one row element repeated 4 times covers rows 1 to 4.
        if (nextRow > row) {
            xml.writeStartElement(Odf::kTable, QStringLiteral("table-row"));
            if (nextRow - row > 1)
                xml.writeAttribute(Odf::kTable, QStringLiteral("number-rows-repeated"), QString::number(nextRow - row));
            // A row element needs a cell even when it only fills a gap.
            xml.writeEmptyElement(Odf::kTable, QStringLiteral("table-cell"));
            xml.writeEndElement();
            row = nextRow;
        }
        xml.writeStartElement(Odf::kTable, QStringLiteral("table-row"));
        int col = 0;
        for (; at < places.size() && places[at].row == row; ++at) {
            // col is the next column not yet written. Places in columns 1 and 4 give one empty
            // cell, the first place, an empty cell repeated twice for columns 2 and 3, then the
            // second place.
            if (places[at].col > col) {
                xml.writeEmptyElement(Odf::kTable, QStringLiteral("table-cell"));
                if (places[at].col - col > 1)
                    xml.writeAttribute(Odf::kTable, QStringLiteral("number-columns-repeated"),
                                       QString::number(places[at].col - col));
            }
            writeCell(xml, sheet, places[at].key);
            col = places[at].col + 1;
        }
        // Reached only for a sheet without used places, since otherwise the row was chosen because
        // a place lies in it.
        if (col == 0)
            xml.writeEmptyElement(Odf::kTable, QStringLiteral("table-cell"));
        xml.writeEndElement();
        ++row;
    } while (at < places.size());
    xml.writeEndElement();
}

// Needs names to be filled, as the tables and formulas written here read them.
QByteArray Writer::contentPart()
{
    // The styles go before the tables, so every look and width is named first.
    for (const SheetList::Sheet &sheet : sheets) {
        // Called only for its effect of registering the look; the name is asked for again when the
        // cell is written.
        for (const SheetList::Place &place : SheetList::usedPlaces(sheet))
            cellStyleOf(sheet, place.key);
        // Going by column number makes the numbering of the width styles independent of the order
        // in which the widths are stored.
        for (int col = 0; col < Geometry::kColumns; ++col)
            if (sheet.widths.contains(col))
                columnStyleOf(sheet.widths.value(col));
    }
    // The elements opened last are not closed here, nor in the two parts below; that is left to
    // xmlPart.
    return xmlPart([this](QXmlStreamWriter &xml) {
        // Declared before the first element, so they land on the root with these prefixes. The
        // "of" prefix appears in no element or attribute name here; OpenDocument uses it inside
        // formula values, where the stream writer could not know to declare it. The first pair
        // spells out its types so that the others convert to them.
        for (const auto &[uri, prefix] : {std::pair{QString(Odf::kOffice), "office"},
                                          {Odf::kStyle, "style"},
                                          {Odf::kText, "text"},
                                          {Odf::kTable, "table"},
                                          {Odf::kFo, "fo"},
                                          {Odf::kNumber, "number"},
                                          {Odf::kOf, "of"}})
            xml.writeNamespace(uri, QString::fromLatin1(prefix));
        xml.writeStartElement(Odf::kOffice, QStringLiteral("document-content"));
        xml.writeAttribute(Odf::kOffice, QStringLiteral("version"), kVersion);
        writeStyles(xml);
        xml.writeStartElement(Odf::kOffice, QStringLiteral("body"));
        xml.writeStartElement(Odf::kOffice, QStringLiteral("spreadsheet"));
        for (qsizetype i = 0; i < sheets.size(); ++i)
            writeTable(xml, sheets[i], names[i]);
    });
}

// The default column width, said so that a reader tells the columns a user resized from the
// others; it is the one spreadsheet programs give a column of the default style (2.258 cm).
QByteArray stylesPart()
{
    return xmlPart([](QXmlStreamWriter &xml) {
        xml.writeNamespace(Odf::kOffice, QStringLiteral("office"));
        xml.writeNamespace(Odf::kStyle, QStringLiteral("style"));
        xml.writeStartElement(Odf::kOffice, QStringLiteral("document-styles"));
        xml.writeAttribute(Odf::kOffice, QStringLiteral("version"), kVersion);
        xml.writeStartElement(Odf::kOffice, QStringLiteral("styles"));
        xml.writeStartElement(Odf::kStyle, QStringLiteral("default-style"));
        xml.writeAttribute(Odf::kStyle, QStringLiteral("family"), QStringLiteral("table-column"));
        xml.writeEmptyElement(Odf::kStyle, QStringLiteral("table-column-properties"));
        // 0.889 in times 2.54 is the 2.258 cm named above.
        xml.writeAttribute(Odf::kStyle, QStringLiteral("column-width"), QStringLiteral("0.889in"));
    });
}

QByteArray manifestPart()
{
    return xmlPart([](QXmlStreamWriter &xml) {
        xml.writeNamespace(Odf::kManifest, QStringLiteral("manifest"));
        xml.writeStartElement(Odf::kManifest, QStringLiteral("manifest"));
        xml.writeAttribute(Odf::kManifest, QStringLiteral("version"), kVersion);
        // The entry "/" stands for the package as a whole and carries the document's media type.
        // The other paths must match the names under which write() adds the parts.
        for (const auto &[path, type] : {std::pair{QStringLiteral("/"), QString(Odf::kMediaType)},
                                         {QStringLiteral("content.xml"), QStringLiteral("text/xml")},
                                         {QStringLiteral("styles.xml"), QStringLiteral("text/xml")}}) {
            xml.writeEmptyElement(Odf::kManifest, QStringLiteral("file-entry"));
            xml.writeAttribute(Odf::kManifest, QStringLiteral("full-path"), path);
            if (path == QLatin1String("/"))
                xml.writeAttribute(Odf::kManifest, QStringLiteral("version"), kVersion);
            xml.writeAttribute(Odf::kManifest, QStringLiteral("media-type"), type);
        }
    });
}

QByteArray Writer::write()
{
    // Comes before contentPart(), which uses the names by sheet index.
    names = SheetList::allowedNames(sheets, kForbiddenInNames, kMaxNameLength, losses);
    PackageWriter package;
    // The media type first and stored, so that a program can tell the file's type from its start.
    package.add(QStringLiteral("mimetype"), QByteArray(Odf::kMediaType.data(), Odf::kMediaType.size()), true);
    package.add(QStringLiteral("META-INF/manifest.xml"), manifestPart());
    package.add(QStringLiteral("content.xml"), contentPart());
    package.add(QStringLiteral("styles.xml"), stylesPart());
    return package.finish();
}

} // namespace

QByteArray write(const QList<SheetList::Sheet> &sheets, Losses &losses)
{
    // A fresh writer for each call starts the style numbering anew, and it lives no longer than
    // the arguments it refers to.
    return Writer(sheets, losses).write();
}

} // namespace OdsWriter
