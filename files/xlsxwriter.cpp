// Formulas are written without cached results and the workbook asks for a full calculation on
// load, so every program shows values it computed itself. The style parts keep the order of
// elements the format's schema fixes, which some programs check strictly.
// Invariant: every character written is one XML 1.0 allows; others travel as the format's
// _xHHHH_ escapes.
#include "xlsxwriter.h"

#include "cellvalues.h"
#include "losses.h"
#include "package.h"
#include "xmloutput.h"

#include "formula/formula.h"
#include "model/geometry.h"
#include "model/numberformat.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace XlsxWriter {

namespace {

// These strings are identifiers that readers compare literally, so they must stay exact.
// kRelations has two uses: it is the namespace of the r:id attribute in workbookPart, and the stem
// of each relationship type in relationshipsPart.
const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelations = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPackageRelations = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kContentTypes = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kTypePrefix = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");

// The characters a sheet name may not hold, and its longest length.
const QString kForbiddenInNames = QStringLiteral("[]:*?/\\");
// Handed to SheetList::allowedNames together with kForbiddenInNames. The names that come back go
// into the workbook part and into rewritten formulas alike.
constexpr int kMaxNameLength = 31;

// Built-in number formats (0%... as "0.00%", #,##0) and the two this writer defines.
constexpr int kPercentFormat = 10;
constexpr int kCommaFormat = 3;
// Ids below 164 are reserved for formats built into the programs, so own formats start here. Both
// ids need a matching numFmt entry in Styles::part(), whereas the built-in ones are referenced by
// number alone.
constexpr int kCurrencyFormat = 164;
constexpr int kDateFormat = 165;
// In a format code, [$symbol-locale] gives the currency sign and a hexadecimal locale id.
const QString kCurrencyCode = QStringLiteral("[$\u20B9-4009]#,##0.00");
// After C++ unescaping the code reads yyyy\-mm\-dd, where each backslash makes the hyphen a
// literal character.
const QString kDateCode = QStringLiteral("yyyy\\-mm\\-dd");

// The error values a file may hold as such; this program's own "#ERR" travels as text.
const QStringList kFileErrors{Formula::Error::divZero(), Formula::Error::na(),   Formula::Error::ref(),
                              Formula::Error::value(),   Formula::Error::name(), Formula::Error::num()};

// A word that is none of the four, the empty one included, yields 0, the General format. writeXf
// relies on 0 meaning that no number format is applied.
int numberFormatOf(const QString &word)
{
    if (word == NumberFormat::Word::currency)
        return kCurrencyFormat;
    if (word == NumberFormat::Word::percent)
        return kPercentFormat;
    if (word == NumberFormat::Word::comma)
        return kCommaFormat;
    if (word == NumberFormat::Word::date)
        return kDateFormat;
    return 0;
}

// Characters XML 1.0 cannot carry, and "\r" which parsers turn into "\n", as _xHHHH_; an
// underscore that would read as such an escape is escaped itself.
QString escaped(const QString &text)
{
    // The lookahead consumes just the underscore, so the rest of the lookalike stays in place and
    // neighbours sharing an underscore are both found: "_x0041_" becomes "_x005F_x0041_". This has
    // to run before the loop below, or the escapes made there would be escaped again.
    static const QRegularExpression lookalike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    if (out.contains(QLatin1String("_x")))
        out.replace(lookalike, QStringLiteral("_x005F_"));
    // Going backwards lets one character grow to seven without shifting the positions still to be
    // visited. The vertical tab U+000B, for example, gives "b" in base 16, is raised to "B" and
    // padded, and ends up as "_x000B_".
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        const ushort c = out.at(i).unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
            out.replace(i, 1, QStringLiteral("_x%1_").arg(QString::number(c, 16).toUpper(), 4, QLatin1Char('0')));
    }
    return out;
}

// The format wants alpha, red, green, blue as eight hex digits. The mask drops whatever lies above
// the low 24 bits and the alpha is fixed at opaque, so 0x1A2B3C gives "FF1A2B3C" and 0 gives
// "FF000000".
QString colorText(quint32 rgb)
{
    return QStringLiteral("FF%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// The styles of the cells: each distinct font, fill and number format once, each combination of
// them one entry of cellXfs, the first being the plain one.
class Styles {
public:
    // Seeding the list with a default Font makes fontId 0 the plain font. The fixed xf entries in
    // part() refer to it by that number.
    Styles() : fonts{Font()} {}

    // Reduces a format word and a style to three ids, adding the font or fill to its list if it is
    // new, and uses the joined ids as the key of the combination. With currency, the first
    // non-plain font and the first fill colour, the key is "164/1/2". Fill ids are shifted by 2
    // because writeFills puts two reserved fills in front; 0 is the reserved "none".
    int indexOf(const QString &word, const CellStyle &style)
    {
        const Font font{style.bold, style.italic, style.underline, style.color};
        const QString key = QStringLiteral("%1/%2/%3")
                                .arg(numberFormatOf(word))
                                .arg(index(fonts, font))
                                .arg(style.fill ? index(fills, *style.fill) + 2 : 0);
        if (const auto it = xfs.constFind(key); it != xfs.cend())
            return *it;
        // Appending before taking the size makes the result start at 1, since index 0 of cellXfs
        // is the plain entry that part() writes by itself. The first key gets 1, the second 2.
        xfOrder.append(key);
        return xfs[key] = int(xfOrder.size());
    }

    // Writes what indexOf has collected so far, so it must be called after the last cell has been
    // given its style. A combination added later would have an index without an entry.
    QByteArray part() const
    {
        return xmlPart([this](QXmlStreamWriter &xml) {
            xml.writeDefaultNamespace(kMain);
            xml.writeStartElement(kMain, QStringLiteral("styleSheet"));
            xml.writeStartElement(QStringLiteral("numFmts"));
            // This count must agree with the list in the loop below. Both formats are written
            // whether or not a cell uses them.
            xml.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
            for (const auto &[id, code] : {std::pair{kCurrencyFormat, kCurrencyCode}, {kDateFormat, kDateCode}}) {
                // QXmlStreamWriter keeps an empty element's tag open until something other than an
                // attribute is written, so the attributes that follow still belong to it. The rest
                // of the writer leans on this too.
                xml.writeEmptyElement(QStringLiteral("numFmt"));
                xml.writeAttribute(QStringLiteral("numFmtId"), QString::number(id));
                xml.writeAttribute(QStringLiteral("formatCode"), code);
            }
            xml.writeEndElement();
            writeFonts(xml);
            writeFills(xml);
            // A single border with empty sides. Each xf refers to it as borderId 0.
            xml.writeStartElement(QStringLiteral("borders"));
            xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
            xml.writeStartElement(QStringLiteral("border"));
            for (const char *side : {"left", "right", "top", "bottom", "diagonal"})
                xml.writeEmptyElement(QString::fromLatin1(side));
            xml.writeEndElement();
            xml.writeEndElement();
            // The one base format. The xfId 0 of the cellXfs entries and of the "Normal" style
            // below points here, so this element cannot be dropped alone.
            xml.writeStartElement(QStringLiteral("cellStyleXfs"));
            xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
            writeXf(xml, 0, 0, 0, false);
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("cellXfs"));
            // One more than the collected combinations, for the plain entry written next.
            xml.writeAttribute(QStringLiteral("count"), QString::number(xfOrder.size() + 1));
            writeXf(xml, 0, 0, 0, true);
            // Iterates xfOrder and not the hash, because an entry's position here is the index the
            // cells already carry and a QHash has no dependable order. The key is taken apart
            // again: "165/0/3" means date format, plain font, second fill colour.
            for (const QString &key : xfOrder) {
                const QStringList ids = key.split(QLatin1Char('/'));
                writeXf(xml, ids[0].toInt(), ids[1].toInt(), ids[2].toInt(), true);
            }
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("cellStyles"));
            xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
            xml.writeEmptyElement(QStringLiteral("cellStyle"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Normal"));
            xml.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("builtinId"), QStringLiteral("0"));
            xml.writeEndElement();
            xml.writeEndElement();
        });
    }

private:
    // The properties by which fonts are told apart. A missing colour is distinct from black and
    // leaves the color element out.
    struct Font {
        bool bold = false;
        bool italic = false;
        bool underline = false;
        std::optional<quint32> color;
        // index() finds duplicates through this comparison. A field added to Font must be compared
        // here as well, or cells with different fonts would end up sharing the first one.
        bool operator==(const Font &o) const
        {
            return bold == o.bold && italic == o.italic && underline == o.underline && color == o.color;
        }
    };

    // Returns the position of an equal item, appending it first if there is none. Items are
    // appended at the end and never moved, so positions already built into keys stay valid. The
    // search is linear over the distinct items.
    template<typename T>
    static int index(QList<T> &list, const T &item)
    {
        qsizetype at = list.indexOf(item);
        if (at < 0) {
            list.append(item);
            at = list.size() - 1;
        }
        return int(at);
    }

    // A font's position in this list is its fontId. The plain font gets just a size and a name, as
    // its flags are off and its colour is unset.
    void writeFonts(QXmlStreamWriter &xml) const
    {
        xml.writeStartElement(QStringLiteral("fonts"));
        xml.writeAttribute(QStringLiteral("count"), QString::number(fonts.size()));
        for (const Font &font : fonts) {
            xml.writeStartElement(QStringLiteral("font"));
            if (font.bold)
                xml.writeEmptyElement(QStringLiteral("b"));
            if (font.italic)
                xml.writeEmptyElement(QStringLiteral("i"));
            if (font.underline)
                xml.writeEmptyElement(QStringLiteral("u"));
            // Size and font name are the same for every font, which is why neither is part of
            // Font.
            xml.writeEmptyElement(QStringLiteral("sz"));
            xml.writeAttribute(QStringLiteral("val"), QStringLiteral("11"));
            if (font.color) {
                xml.writeEmptyElement(QStringLiteral("color"));
                xml.writeAttribute(QStringLiteral("rgb"), colorText(*font.color));
            }
            xml.writeEmptyElement(QStringLiteral("name"));
            xml.writeAttribute(QStringLiteral("val"), QStringLiteral("Calibri"));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    void writeFills(QXmlStreamWriter &xml) const
    {
        xml.writeStartElement(QStringLiteral("fills"));
        // Counts the two reserved fills along with the collected colours; the same 2 appears in
        // indexOf, and the two places must change together.
        xml.writeAttribute(QStringLiteral("count"), QString::number(fills.size() + 2));
        // The first two fills are reserved by the format: none and a grey pattern.
        for (const char *pattern : {"none", "gray125"}) {
            xml.writeStartElement(QStringLiteral("fill"));
            xml.writeEmptyElement(QStringLiteral("patternFill"));
            xml.writeAttribute(QStringLiteral("patternType"), QString::fromLatin1(pattern));
            xml.writeEndElement();
        }
        for (quint32 rgb : fills) {
            xml.writeStartElement(QStringLiteral("fill"));
            // With a solid pattern the foreground colour is the one that covers the cell, so the
            // fill colour goes into fgColor. The background is set to the indexed system colour.
            xml.writeStartElement(QStringLiteral("patternFill"));
            xml.writeAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
            xml.writeEmptyElement(QStringLiteral("fgColor"));
            xml.writeAttribute(QStringLiteral("rgb"), colorText(rgb));
            xml.writeEmptyElement(QStringLiteral("bgColor"));
            xml.writeAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    // Writes one format record for either list. An entry in cellStyleXfs has no parent, so xfId
    // and the apply flags are left out when inCellXfs is false.
    void writeXf(QXmlStreamWriter &xml, int numFmt, int font, int fill, bool inCellXfs) const
    {
        xml.writeEmptyElement(QStringLiteral("xf"));
        xml.writeAttribute(QStringLiteral("numFmtId"), QString::number(numFmt));
        xml.writeAttribute(QStringLiteral("fontId"), QString::number(font));
        xml.writeAttribute(QStringLiteral("fillId"), QString::number(fill));
        xml.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
        if (inCellXfs) {
            xml.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
            // Id 0 stands for General here and for no fill below, so neither is marked as applied.
            xml.writeAttribute(QStringLiteral("applyNumberFormat"), numFmt ? QStringLiteral("1") : QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
            xml.writeAttribute(QStringLiteral("applyFill"), fill ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }

    QList<Font> fonts; // the plain font first
    // The colour at position i is fillId i + 2.
    QList<quint32> fills;
    QHash<QString, int> xfs; // "numFmt/font/fill" -> index in cellXfs
    // Keys in order of first use: the key at position i is entry i + 1 of cellXfs.
    QStringList xfOrder;
};

// Builds one package per object. Writing the sheets fills the shared styles and strings as a side
// effect, and the parts holding these are produced afterwards from what was gathered. Nothing is
// reset, so an object is meant for a single write().
class Writer {
public:
    Writer(const QList<SheetList::Sheet> &sheets, Losses &losses) : sheets(sheets), losses(losses) {}
    QByteArray write();

private:
    QByteArray sheetPart(const SheetList::Sheet &sheet);
    void writeCell(QXmlStreamWriter &xml, const SheetList::Sheet &sheet, const SheetList::Place &place);
    int stringIndex(const QString &text);
    QByteArray sharedStringsPart() const;
    QByteArray workbookPart(const QStringList &names) const;
    QByteArray contentTypesPart() const;
    QByteArray relationshipsPart(const QList<std::pair<QString, QString>> &targets) const;

    // Held by reference, like losses, so the caller's objects must outlive the Writer.
    const QList<SheetList::Sheet> &sheets;
    Losses &losses;
    // Has to run parallel to sheets: name i is tied to rId i + 1 in workbookPart, and write()
    // points that id at sheet i + 1. Set before any sheet part is built, because formulas are
    // rewritten with it.
    QStringList names; // the sheets' names as written
    Styles styles;
    // Distinct texts in order of first use; the position is the number a cell stores. They are
    // kept unescaped, as is the key of stringIndices.
    QStringList strings;
    QHash<QString, int> stringIndices;
};

// Gives each distinct text one zero-based index: "a", "b", "a" yield 0, 1, 0. sharedStringsPart
// writes the list in the same order, so entries must not be removed or sorted.
int Writer::stringIndex(const QString &text)
{
    if (const auto it = stringIndices.constFind(text); it != stringIndices.cend())
        return *it;
    strings.append(text);
    return stringIndices[text] = int(strings.size() - 1);
}

// Writes one c element. Its attributes have to come before any child element, so the style is
// resolved and written first, and each case sets its t attribute before its value.
void Writer::writeCell(QXmlStreamWriter &xml, const SheetList::Sheet &sheet, const SheetList::Place &place)
{
    const Workbook::Data &data = sheet;
    QString raw = data.cells.value(place.key);
    xml.writeStartElement(QStringLiteral("c"));
    xml.writeAttribute(QStringLiteral("r"), place.key);
    const int xf = styles.indexOf(data.formats.value(place.key), data.styles.value(place.key));
    if (xf)
        xml.writeAttribute(QStringLiteral("s"), QString::number(xf));
    // Stores a value as a shared string. It adds an attribute to the c element, so it can be used
    // only while no child has been written.
    const auto text = [&](const QString &value) {
        xml.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
        xml.writeTextElement(QStringLiteral("v"), QString::number(stringIndex(value)));
    };
    switch (CellValues::kindOf(raw)) {
    // The element stays without a value but still carries its style, so a formatted blank cell
    // keeps its look.
    case CellValues::Kind::Empty:
        break;
    case CellValues::Kind::Formula:
        // Sheet names may have been altered to suit the format, so references are changed to the
        // written names before the syntax is translated. The text fallback below then shows the
        // new names too.
        raw = SheetList::renamedIn(raw, sheets, names);
        if (const std::optional<QString> formula = FormulaSyntax::toXlsx(raw)) {
            xml.writeTextElement(QStringLiteral("f"), escaped(*formula));
        } else {
            // A formula without a counterpart in the file's syntax is kept readable as text, and
            // the loss is recorded for the caller.
            losses.add(Losses::FormulasAsText);
            text(raw);
        }
        break;
    case CellValues::Kind::Number:
        // The number is parsed and formatted anew, so the file gets the format's notation and not
        // the text as it was typed.
        xml.writeTextElement(QStringLiteral("v"), CellValues::numberText(CellValues::numberOf(raw)));
        break;
    case CellValues::Kind::Truth:
        xml.writeAttribute(QStringLiteral("t"), QStringLiteral("b"));
        // A boolean is stored as 1 or 0. The comparison ignores case, so "true" and "True" also
        // give 1.
        xml.writeTextElement(QStringLiteral("v"),
                             raw.toUpper() == QLatin1String("TRUE") ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case CellValues::Kind::Error:
        // The match is exact. An error value outside the list becomes a shared string, since t="e"
        // is meant for the errors the format knows.
        if (kFileErrors.contains(raw)) {
            xml.writeAttribute(QStringLiteral("t"), QStringLiteral("e"));
            xml.writeTextElement(QStringLiteral("v"), raw);
        } else {
            text(raw);
        }
        break;
    case CellValues::Kind::Text:
        text(raw);
        break;
    }
    xml.writeEndElement();
}

// Builds one worksheet and, through writeCell, adds to the styles and strings. The schema wants
// cols ahead of sheetData.
QByteArray Writer::sheetPart(const SheetList::Sheet &sheet)
{
    return xmlPart([&](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(kMain);
        xml.writeStartElement(kMain, QStringLiteral("worksheet"));
        // The schema requires at least one col inside cols, so the element is left out when no
        // width is set.
        if (!sheet.widths.isEmpty()) {
            xml.writeStartElement(QStringLiteral("cols"));
            // Walking the column numbers yields the col elements in ascending order whatever the
            // order of the widths container. Widths at or beyond Geometry::kColumns are not
            // written.
            for (int col = 0; col < Geometry::kColumns; ++col) {
                if (!sheet.widths.contains(col))
                    continue;
                xml.writeEmptyElement(QStringLiteral("col"));
                // Columns count from 1 in the file: column 0 here is written as min 1 and max 1.
                // Each element covers a single column.
                xml.writeAttribute(QStringLiteral("min"), QString::number(col + 1));
                xml.writeAttribute(QStringLiteral("max"), QString::number(col + 1));
                // The file measures column widths in characters of the default font, hence the
                // conversion.
                xml.writeAttribute(QStringLiteral("width"),
                                   QString::number(CellValues::charactersOf(sheet.widths.value(col))));
                xml.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            }
            xml.writeEndElement();
        }
        xml.writeStartElement(QStringLiteral("sheetData"));
        // Here -1 means that no row element is open. A change of row closes the open one and
        // starts the next, which relies on usedPlaces giving the cells grouped by row in ascending
        // order. Cells in rows 0, 0 and 2 give row 1 with two cells and row 3 with one; the row
        // between is simply absent.
        int row = -1;
        for (const SheetList::Place &place : SheetList::usedPlaces(sheet)) {
            if (place.row != row) {
                if (row >= 0)
                    xml.writeEndElement();
                row = place.row;
                xml.writeStartElement(QStringLiteral("row"));
                xml.writeAttribute(QStringLiteral("r"), QString::number(row + 1));
            }
            writeCell(xml, sheet, place);
        }
        // Closes the last row. On a sheet without used places no row was opened, and an extra end
        // here would close sheetData too early.
        if (row >= 0)
            xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// Must run after the sheets are written, when the list is complete. An entry's position is its
// index, so the order is that of stringIndex.
QByteArray Writer::sharedStringsPart() const
{
    return xmlPart([this](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(kMain);
        xml.writeStartElement(kMain, QStringLiteral("sst"));
        xml.writeAttribute(QStringLiteral("uniqueCount"), QString::number(strings.size()));
        for (const QString &s : strings) {
            xml.writeStartElement(QStringLiteral("si"));
            xml.writeStartElement(QStringLiteral("t"));
            // Without this attribute a reader may drop leading and trailing spaces of the text.
            xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            // Escaping happens here and not in stringIndex, so texts are compared and deduplicated
            // in their original form.
            xml.writeCharacters(escaped(s));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    });
}

QByteArray Writer::workbookPart(const QStringList &names) const
{
    return xmlPart([&](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(kMain);
        // Binds the prefix r for the r:id attributes below; called before the start of the root
        // element, so the declaration lands there.
        xml.writeNamespace(kRelations, QStringLiteral("r"));
        xml.writeStartElement(kMain, QStringLiteral("workbook"));
        xml.writeStartElement(QStringLiteral("sheets"));
        for (qsizetype i = 0; i < names.size(); ++i) {
            xml.writeEmptyElement(QStringLiteral("sheet"));
            xml.writeAttribute(QStringLiteral("name"), names[i]);
            // sheetId and rId both count from 1. The rId must match the position of the sheet's
            // target in the workbook relationships, where the sheets come first.
            xml.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
            xml.writeAttribute(kRelations, QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
        }
        xml.writeEndElement();
        // No results are cached, so every program computes them when it opens the file.
        xml.writeEmptyElement(QStringLiteral("calcPr"));
        xml.writeAttribute(QStringLiteral("calcId"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
        xml.writeEndElement();
    });
}

// Tells readers the type of each part. The Default entries go by file extension; an Override names
// one part and takes precedence over the general xml type.
QByteArray Writer::contentTypesPart() const
{
    return xmlPart([this](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(kContentTypes);
        xml.writeStartElement(kContentTypes, QStringLiteral("Types"));
        for (const auto &[extension, type] :
             {std::pair{QStringLiteral("rels"),
                        QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
              {QStringLiteral("xml"), QStringLiteral("application/xml")}}) {
            xml.writeEmptyElement(QStringLiteral("Default"));
            xml.writeAttribute(QStringLiteral("Extension"), extension);
            xml.writeAttribute(QStringLiteral("ContentType"), type);
        }
        // Part names here begin with a slash, unlike the entry names given to the package in
        // write(), but must otherwise agree with them. The second value is a suffix that
        // kTypePrefix completes.
        QList<std::pair<QString, QString>> overrides{{QStringLiteral("/xl/workbook.xml"),
                                                      QStringLiteral("sheet.main+xml")},
                                                     {QStringLiteral("/xl/styles.xml"), QStringLiteral("styles+xml")},
                                                     {QStringLiteral("/xl/sharedStrings.xml"),
                                                      QStringLiteral("sharedStrings+xml")}};
        for (qsizetype i = 0; i < sheets.size(); ++i)
            overrides.append({QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1),
                              QStringLiteral("worksheet+xml")});
        for (const auto &[part, type] : overrides) {
            xml.writeEmptyElement(QStringLiteral("Override"));
            xml.writeAttribute(QStringLiteral("PartName"), part);
            xml.writeAttribute(QStringLiteral("ContentType"), kTypePrefix + type);
        }
        xml.writeEndElement();
    });
}

// Relationships rId1, rId2, ... to (type, target) in order.
QByteArray Writer::relationshipsPart(const QList<std::pair<QString, QString>> &targets) const
{
    return xmlPart([&](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(kPackageRelations);
        xml.writeStartElement(kPackageRelations, QStringLiteral("Relationships"));
        for (qsizetype i = 0; i < targets.size(); ++i) {
            xml.writeEmptyElement(QStringLiteral("Relationship"));
            xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(i + 1));
            // The first value of a pair is the last segment of the type, such as "worksheet". The
            // target is resolved from the folder of the part that owns the relationships:
            // "styles.xml" in the workbook's list means xl/styles.xml.
            xml.writeAttribute(QStringLiteral("Type"), kRelations + QLatin1Char('/') + targets[i].first);
            xml.writeAttribute(QStringLiteral("Target"), targets[i].second);
        }
        xml.writeEndElement();
    });
}

// The order matters: names first, since formulas need them, then the sheets, and the styles and
// shared strings only once the sheets have filled them.
QByteArray Writer::write()
{
    names = SheetList::allowedNames(sheets, kForbiddenInNames, kMaxNameLength, losses);
    // The sheet parts are built up front and held until the package is put together.
    QList<QByteArray> sheetParts;
    for (const SheetList::Sheet &sheet : sheets)
        sheetParts.append(sheetPart(sheet));
    // Sheets come first so that sheet i gets rId i + 1, as workbookPart assumes. With two sheets
    // they take rId1 and rId2, the styles rId3 and the shared strings rId4.
    QList<std::pair<QString, QString>> workbookTargets;
    for (qsizetype i = 0; i < sheets.size(); ++i)
        workbookTargets.append({QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet%1.xml").arg(i + 1)});
    workbookTargets.append({QStringLiteral("styles"), QStringLiteral("styles.xml")});
    workbookTargets.append({QStringLiteral("sharedStrings"), QStringLiteral("sharedStrings.xml")});

    PackageWriter package;
    package.add(QStringLiteral("[Content_Types].xml"), contentTypesPart());
    package.add(QStringLiteral("_rels/.rels"),
                relationshipsPart({{QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml")}}));
    package.add(QStringLiteral("xl/workbook.xml"), workbookPart(names));
    package.add(QStringLiteral("xl/_rels/workbook.xml.rels"), relationshipsPart(workbookTargets));
    for (qsizetype i = 0; i < sheetParts.size(); ++i)
        package.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetParts[i]);
    package.add(QStringLiteral("xl/styles.xml"), styles.part());
    package.add(QStringLiteral("xl/sharedStrings.xml"), sharedStringsPart());
    return package.finish();
}

} // namespace

// Uses a fresh Writer for each call, so no styles or strings carry over from one file to the next.
// Returns the finished package; what could not be kept is reported through losses.
QByteArray write(const QList<SheetList::Sheet> &sheets, Losses &losses)
{
    return Writer(sheets, losses).write();
}

} // namespace XlsxWriter
