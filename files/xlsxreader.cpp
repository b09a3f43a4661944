// The package is followed from its relationships, as the format asks: _rels/.rels names the
// workbook, the workbook's relationships name its sheets, shared strings and styles, and each
// sheet's name its drawings and comments (counted, not read). Elements are matched by their local
// names, so the strict variant of the format, with other namespaces, reads the same.
// Invariant: a cell's value comes from the file's own data, never from a cached formula result.
#include "xlsxreader.h"

#include "cellvalues.h"
#include "losses.h"
#include "package.h"
#include "xmlinput.h"

#include "formula/refmoves.h"
#include "model/geometry.h"
#include "model/numberformat.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

namespace XlsxReader {

namespace {

// A link from one part to another, found by its Id. A lookup that finds none gives empty strings,
// which match none of the types asked for.
struct Relationship {
    QString type; // the last segment of the type's URI: "worksheet", "styles", ...
    QString target; // a part name in the package
};
using Relationships = QHash<QString, Relationship>;

// How one entry of cellXfs shows a cell.
struct CellFormat {
    QString word; // this program's format word, or empty
    bool otherFormat = false; // a number format this program does not have
    bool isDate = false;
    CellStyle style;
    bool themed = false; // a colour given by a theme or palette, left out
};

// One entry of the fonts section. Cell formats refer to it by position, so a plain font needs its
// entry too.
struct Font {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<quint32> color;
    bool themed = false;
};

// One entry of the fills section, also found by position; color stays unset unless the pattern is
// solid.
struct Fill {
    std::optional<quint32> color;
    bool themed = false;
};

// A shift past any sheet; a larger distance would not fit the shift's int.
constexpr qint64 kFar = 1 << 24;

// The cell that carries the text of a shared formula, its place counted from 0. Cells that only
// name its si derive their formula from it.
struct SharedFormula {
    qint64 row = 0;
    qint64 col = 0;
    FormulaSyntax::Reading reading;
};

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part name gives "_rels/.rels",
// the package's own relationships, with which read() starts.
QString relsOf(const QString &part)
{
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
}

// A target is relative to the folder of the part that names it: from "xl/worksheets/sheet1.xml",
// "../drawings/drawing1.xml" becomes "xl/drawings/drawing1.xml". A leading slash means the
// package's root and is dropped, as part names carry none.
QString resolved(const QString &from, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QDir::cleanPath(folderOf(from) + target);
}

// An attribute of any namespace but none, as relationship ids are (r:id, in either variant).
QStringView namespacedAttribute(XmlInput &xml, QLatin1String localName)
{
    for (const QXmlStreamAttribute &a : xml.reader().attributes())
        if (a.name() == localName && !a.namespaceUri().isEmpty())
            return a.value();
    return {};
}

// Font toggles such as b and i mean true when they stand without a val, hence the default;
// customWidth and date1904 mean false when absent, so their callers pass false.
bool isTrue(QStringView value, bool absent = true)
{
    if (value.isNull())
        return absent;
    return value == QLatin1String("1") || value == QLatin1String("true");
}

// "FFRRGGBB" as 0xRRGGBB.
std::optional<quint32> rgbOf(QStringView argb)
{
    // The last six digits are taken, so "FF336699" and "336699" both give 0x336699 and the alpha
    // is dropped. Other lengths give no colour.
    bool ok = false;
    const quint32 value = argb.right(6).toUInt(&ok, 16);
    return ok && (argb.size() == 8 || argb.size() == 6) ? std::optional<quint32>(value & 0xFFFFFF) : std::nullopt;
}

// _xHHHH_ stands for a character XML cannot carry.
QString unescaped(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    // One pass from left to right, and what it puts out is not looked at again: "_x005F_x000D_"
    // gives "_" for its first seven characters and keeps the rest, so the literal text "_x000D_"
    // comes out, not a carriage return.
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(ushort(m.capturedView(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out.append(QStringView(text).mid(last));
}

// A number format as this program's word, by its built-in id or its code.
void classify(int id, const QString &code, CellFormat &format)
{
    // A null code means the styles part defines none for this id, so the id is taken as a built-in
    // one.
    if (code.isNull()) {
        switch (id) {
        case 0:
        case 49: // "@", text
            return;
        case 3:
            format.word = NumberFormat::Word::comma;
            return;
        case 9:
        case 10:
            format.word = NumberFormat::Word::percent;
            return;
        case 14:
        case 15:
        case 16:
        case 17:
        case 22:
            format.word = NumberFormat::Word::date;
            format.isDate = true;
            return;
        default:
            format.otherFormat = true;
            return;
        }
    }
    // Only the first section decides; those after a semicolon, as for negative numbers, are
    // ignored.
    QString section = code.section(QLatin1Char(';'), 0, 0);
    // Looked for before the literals go, since the sign often stands in quotes or brackets and
    // would be removed with them.
    const bool rupee = section.contains(QChar(0x20B9));
    static const QRegularExpression literals(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]|_.|\\*."));
    // Quoted text, escaped characters, brackets and padding must not be taken for format letters:
    // the d of [Red] in [Red]0% would otherwise make a percentage a date.
    section.remove(literals);
    const QString lower = section.trimmed().toLower();
    if (lower == QLatin1String("general") || lower == QLatin1String("@"))
        return;
    // The order settles mixed codes: a y or d makes a date before a percent sign is looked for. A
    // code for time alone, as h:mm, has neither and counts as another format, as does #,##0.00
    // without the rupee sign.
    if (lower.contains(QLatin1Char('y')) || lower.contains(QLatin1Char('d'))) {
        format.word = NumberFormat::Word::date;
        format.isDate = true;
    } else if (lower.contains(QLatin1Char('%'))) {
        format.word = NumberFormat::Word::percent;
    } else if (rupee && lower.contains(QLatin1Char('0'))) {
        format.word = NumberFormat::Word::currency;
    } else if (lower == QLatin1String("#,##0")) {
        format.word = NumberFormat::Word::comma;
    } else {
        format.otherFormat = true;
    }
}

// Reads one file, once. read() gathers the shared strings, the styles and the workbook's own
// settings into members and only then goes through the sheets, since readCell() looks up strings,
// formats and date1904 as it goes. After a failure partOf() hands out null arrays and read()
// starts no further sheet.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : package(bytes) {}

    SheetFiles::Read read();

private:
    QByteArray partOf(const QString &name);
    bool failed() const { return !error.isEmpty(); }
    // Keeps the first reason only, so that a complaint about the empty data that followed from it
    // cannot hide the cause.
    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
    }
    bool finish(XmlInput &xml);
    Relationships relationships(const QString &part);
    void readSharedStrings(const QString &part);
    void readStyles(const QString &part);
    void readColor(XmlInput &xml, std::optional<quint32> &color, bool &themed);
    void readSheet(const QString &part, SheetList::Sheet &sheet);
    void readCell(XmlInput &xml, qint64 row, qint64 col, CellValues::SheetFill &fill);
    qint64 countIn(const QString &part, const QList<QLatin1String> &names);

    PackageReader package;
    Losses losses;
    QString error;
    // By index, as cells of type s refer to them.
    QStringList strings;
    // By position in cellXfs, as a cell's s attribute refers to them.
    QList<CellFormat> formats;
    // Serials count from 1904, not 1900; set from the workbook part before the sheets are read.
    bool date1904 = false;
    QHash<QString, SharedFormula> shared; // per sheet, by si
};

QByteArray Reader::partOf(const QString &name)
{
    if (failed())
        return QByteArray();
    const QByteArray bytes = package.part(name);
    // Null is the failure here, not empty: PackageReader gives a present but empty part as a
    // non-null array.
    if (bytes.isNull())
        fail(package.error());
    return bytes;
}

bool Reader::finish(XmlInput &xml)
{
    // The loops over a part test only next(), so an XML error is picked up here, after them.
    if (!xml.error().isEmpty())
        fail(xml.error());
    return !failed();
}

Relationships Reader::relationships(const QString &part)
{
    Relationships rels;
    const QString name = relsOf(part);
    // A part may have no relationships, so that is no failure. The check has to come first:
    // PackageReader::part() asked for a missing name sets its failure and then refuses each later
    // part.
    if (!package.contains(name))
        return rels;
    XmlInput xml(partOf(name), name);
    while (xml.next()) {
        // External targets are addresses outside the package, not parts.
        if (xml.isStart(QLatin1String("Relationship"))
            && xml.attribute(QLatin1String("TargetMode")) != QLatin1String("External")) {
            const QString type = xml.attribute(QLatin1String("Type")).toString();
            rels.insert(xml.attribute(QLatin1String("Id")).toString(),
                        {type.section(QLatin1Char('/'), -1),
                         resolved(part, xml.attribute(QLatin1String("Target")).toString())});
        }
    }
    finish(xml);
    return rels;
}

void Reader::readSharedStrings(const QString &part)
{
    XmlInput xml(partOf(part), part);
    QString text;
    while (xml.next()) {
        if (xml.isStart(QLatin1String("si"))) {
            text.clear();
        } else if (xml.isStart(QLatin1String("t"))) {
            // Text with mixed formatting comes as several runs, each with its own t; they are
            // joined to one value, as "Hel" and "lo" to "Hello".
            text += xml.text();
        } else if (xml.isStart(QLatin1String("rPh"))) {
            xml.skip(); // a reading aid for East Asian text, not part of the value
        } else if (xml.isEnd(QLatin1String("si"))) {
            // Appended even when empty, since cells refer to strings by index and a gap would
            // shift the later ones.
            strings.append(unescaped(text));
        }
    }
    finish(xml);
}

void Reader::readColor(XmlInput &xml, std::optional<quint32> &color, bool &themed)
{
    // An explicit rgb wins. A theme or palette colour only sets the mark, so that cells using it
    // can be counted as a loss.
    const QStringView rgb = xml.attribute(QLatin1String("rgb"));
    if (!rgb.isNull())
        color = rgbOf(rgb);
    else if (!xml.attribute(QLatin1String("theme")).isNull() || !xml.attribute(QLatin1String("indexed")).isNull())
        themed = true;
}

void Reader::readStyles(const QString &part)
{
    XmlInput xml(partOf(part), part);
    QHash<int, QString> codes;
    QList<Font> fonts;
    QList<Fill> fills;
    // The list being read. It keeps apart elements of the same name: xf also stands in
    // cellStyleXfs, and font and fill in dxfs, and adding those would shift the positions that
    // cells and formats refer to.
    QString section;
    // The pattern of the fill being read, set before the fgColor it decides on. In a solid fill
    // fgColor is the cell's background; in other patterns it only colours the pattern.
    QString fillPattern;
    while (xml.next()) {
        const QStringView name = xml.name();
        if (xml.isEnd()) {
            if (name == section)
                section.clear();
            continue;
        }
        if (name == QLatin1String("numFmts") || name == QLatin1String("fonts") || name == QLatin1String("fills")
            || name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs")
            || name == QLatin1String("dxfs")) {
            section = name.toString();
        } else if (section == QLatin1String("numFmts") && name == QLatin1String("numFmt")) {
            codes.insert(xml.attribute(QLatin1String("numFmtId")).toInt(),
                         xml.attribute(QLatin1String("formatCode")).toString());
        } else if (section == QLatin1String("fonts")) {
            if (name == QLatin1String("font"))
                fonts.append(Font());
            else if (fonts.isEmpty())
                continue;
            else if (name == QLatin1String("b"))
                fonts.last().bold = isTrue(xml.attribute(QLatin1String("val")));
            else if (name == QLatin1String("i"))
                fonts.last().italic = isTrue(xml.attribute(QLatin1String("val")));
            else if (name == QLatin1String("u"))
                fonts.last().underline = xml.attribute(QLatin1String("val")) != QLatin1String("none");
            else if (name == QLatin1String("color"))
                readColor(xml, fonts.last().color, fonts.last().themed);
        } else if (section == QLatin1String("fills")) {
            if (name == QLatin1String("fill"))
                fills.append(Fill());
            else if (name == QLatin1String("patternFill"))
                fillPattern = xml.attribute(QLatin1String("patternType")).toString();
            else if (name == QLatin1String("fgColor") && !fills.isEmpty() && fillPattern == QLatin1String("solid"))
                readColor(xml, fills.last().color, fills.last().themed);
        } else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf")) {
            // Codes, fonts and fills are complete here, as the format puts them before cellXfs. A
            // missing id attribute reads as 0; a position past the list leaves the defaults.
            CellFormat format;
            const int id = xml.attribute(QLatin1String("numFmtId")).toInt();
            classify(id, codes.value(id), format);
            const qsizetype font = xml.attribute(QLatin1String("fontId")).toInt();
            if (font >= 0 && font < fonts.size()) {
                const Font &f = fonts[font];
                format.style.bold = f.bold;
                format.style.italic = f.italic;
                format.style.underline = f.underline;
                format.style.color = f.color;
                format.themed = f.themed;
            }
            const qsizetype fill = xml.attribute(QLatin1String("fillId")).toInt();
            if (fill >= 0 && fill < fills.size()) {
                format.style.fill = fills[fill].color;
                format.themed = format.themed || fills[fill].themed;
            }
            formats.append(format);
        }
    }
    finish(xml);
}

// The number of elements of those names in a part (charts in a drawing, comments).
qint64 Reader::countIn(const QString &part, const QList<QLatin1String> &names)
{
    // A missing part counts as none rather than failing the whole read, as the cells do not depend
    // on it.
    if (!package.contains(part))
        return 0;
    XmlInput xml(partOf(part), part);
    qint64 count = 0;
    while (xml.next())
        if (xml.isStart() && names.contains(xml.name()))
            ++count;
    finish(xml);
    return count;
}

// "AB12" as row and column from 0; false for anything else.
bool cellPlace(QStringView ref, qint64 &row, qint64 &col)
{
    qsizetype i = 0;
    col = 0;
    // Letters are digits in base 26 without a zero: A is 1 and B is 2, so AB gives 1 * 26 + 2 =
    // 28, column 27 from 0. At most four are taken, so col cannot overflow; a fifth is left to the
    // row number and fails there.
    while (i < ref.size() && i < 4 && ref[i] >= QLatin1Char('A') && ref[i] <= QLatin1Char('Z'))
        col = col * 26 + (ref[i++].unicode() - u'A' + 1);
    bool ok = false;
    row = i > 0 && ref.size() - i <= 8 ? ref.mid(i).toLongLong(&ok) : 0;
    --col;
    --row;
    // Rows count from 1 in the file, so "A0" ends as -1 and is refused.
    return ok && row >= 0;
}

void Reader::readCell(XmlInput &xml, qint64 row, qint64 col, CellValues::SheetFill &fill)
{
    // Copied to a string, as the loop below moves the reader past this element and its attributes.
    const QString type = xml.attribute(QLatin1String("t")).toString();
    // A cell without s reads as 0, the first format; an index past the list gives a plain one.
    const qsizetype style = xml.attribute(QLatin1String("s")).toInt();
    const CellFormat format = style >= 0 && style < formats.size() ? formats[style] : CellFormat();
    QString value;
    QString inline_;
    std::optional<FormulaSyntax::Reading> formula;
    while (xml.next() && !xml.isEnd(QLatin1String("c"))) {
        if (xml.isStart(QLatin1String("v"))) {
            value = xml.text();
        } else if (xml.isStart(QLatin1String("is"))) {
            while (xml.next() && !xml.isEnd(QLatin1String("is"))) {
                if (xml.isStart(QLatin1String("t")))
                    inline_ += xml.text();
                else if (xml.isStart(QLatin1String("rPh")))
                    xml.skip();
            }
        } else if (xml.isStart(QLatin1String("f"))) {
            const QString kind = xml.attribute(QLatin1String("t")).toString();
            const QString si = xml.attribute(QLatin1String("si")).toString();
            const QString text = unescaped(xml.text());
            // A formula with text is read here. One with only an si takes that of its master,
            // which has to come earlier in the sheet.
            if (!text.isEmpty()) {
                formula = FormulaSyntax::fromXlsx(text);
                if (kind == QLatin1String("shared"))
                    shared.insert(si, {row, col, *formula});
                else if (kind == QLatin1String("array"))
                    losses.add(Losses::ArrayFormulas);
            } else if (kind == QLatin1String("shared") && shared.contains(si)) {
                // A cell of a shared formula holds the master's formula as copied to it.
                const SharedFormula &master = shared[si];
                formula = master.reading;
                // A master at C2 and this cell at C5 give a shift of 3 rows and 0 columns, so a
                // relative A2 becomes A5. A reading marked Unread is left as it is.
                if (formula->outcome != FormulaSyntax::Outcome::Unread)
                    formula->raw = RefMoves::shifted(formula->raw, int(qBound<qint64>(-kFar, row - master.row, kFar)),
                                                     int(qBound<qint64>(-kFar, col - master.col, kFar)));
            }
        }
    }
    QString raw;
    QString word = format.word;
    // Whether a number format could matter to the cell. It stays true for formulas, since their
    // result may be a number.
    bool numeric = true;
    // A formula that was read goes before the value beside it, which is the result another program
    // stored.
    if (formula) {
        if (!CellValues::SheetFill::inside(row, col))
            raw = formula->raw; // counted as outside, not as a formula
        else
            raw = CellValues::formulaRead(*formula, losses);
    } else if (type == QLatin1String("s")) {
        // An index that is no number or lies past the list leaves the text empty.
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        raw = ok && index >= 0 && index < strings.size() ? strings[index] : QString();
        numeric = false;
    } else if (type == QLatin1String("inlineStr")) {
        raw = unescaped(inline_);
        numeric = false;
    } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
        raw = unescaped(value);
        numeric = false;
    } else if (type == QLatin1String("b")) {
        raw = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        numeric = false;
    } else if (type == QLatin1String("d")) {
        // The text names the day itself, so the shift for 1904 below does not apply, and the word
        // is date whatever the cell's format says.
        if (const auto serial = CellValues::serialOf(value)) {
            raw = CellValues::numberText(*serial);
            word = NumberFormat::Word::date;
        } else {
            raw = value; // a date this program cannot count in days stays as the file wrote it
            numeric = false;
        }
    } else if (const auto number = CellValues::numberText(value)) {
        // 1 January 1904 is serial 0 in a workbook that counts from 1904 and 1462 in the 1900
        // count. Only cells shown as dates are moved; other numbers mean the same in both.
        raw = format.isDate && date1904 ? CellValues::numberText(value.toDouble() + 1462) : *number;
    } else {
        // A cell with no value comes this way too: raw is empty, and the cell is still passed on
        // with its style.
        raw = value;
    }
    // A cell outside the grid is lost as a whole, so its format and colours are not counted on
    // top.
    if (CellValues::SheetFill::inside(row, col)) {
        if (format.otherFormat && numeric && !raw.isEmpty())
            losses.add(Losses::Formats);
        if (format.themed)
            losses.add(Losses::ThemeColours);
    }
    fill.put(row, col, raw, word, format.style);
}

void Reader::readSheet(const QString &part, SheetList::Sheet &sheet)
{
    const Relationships rels = relationships(part);
    XmlInput xml(partOf(part), part);
    CellValues::SheetFill fill(sheet, losses);
    // An si holds within one sheet; entries left over would give this sheet's cells the formulas
    // of the one before.
    shared.clear();
    // The last place read, from 0, with -1 for before the first. Rows and cells may leave out r
    // and then follow the one before: after C3 a cell without r is D3.
    qint64 row = -1;
    qint64 col = -1;
    while (xml.next()) {
        if (!xml.isStart())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            const QStringView r = xml.attribute(QLatin1String("r"));
            row = r.isNull() ? row + 1 : r.toLongLong() - 1;
            col = -1;
        } else if (name == QLatin1String("c")) {
            const QStringView r = xml.attribute(QLatin1String("r"));
            // A separate copy, so that a cell's own reference does not move the row that later
            // cells without r belong to.
            qint64 placeRow = row;
            if (r.isNull() || !cellPlace(r, placeRow, col))
                ++col;
            readCell(xml, placeRow, col, fill);
        } else if (name == QLatin1String("col") && isTrue(xml.attribute(QLatin1String("customWidth")), false)) {
            // min and max count from 1 and include both ends: 2 and 3 give first 1 and last 3, so
            // columns 1 and 2 from 0, B and C. A max past the grid is cut to it, which also bounds
            // the loop.
            const qint64 first = xml.attribute(QLatin1String("min")).toLongLong() - 1;
            const qint64 last = std::min<qint64>(xml.attribute(QLatin1String("max")).toLongLong(), Geometry::kColumns);
            if (const auto px = CellValues::pixelsOfCharacters(xml.attribute(QLatin1String("width")).toDouble()))
                for (qint64 c = std::max<qint64>(first, 0); c < last; ++c)
                    fill.setWidth(c, *px);
        } else if (name == QLatin1String("mergeCell")) {
            losses.add(Losses::MergedCells);
        } else if (name == QLatin1String("drawing")) {
            // Counts the objects anchored in the drawing part, but at least 1, so the drawing is
            // noted even where its part is missing or holds none of these anchors.
            const Relationship drawing = rels.value(namespacedAttribute(xml, QLatin1String("id")).toString());
            losses.add(Losses::Drawings,
                       std::max<qint64>(1,
                                        countIn(drawing.target,
                                                {QLatin1String("twoCellAnchor"), QLatin1String("oneCellAnchor"),
                                                 QLatin1String("absoluteAnchor")})));
        }
    }
    if (!finish(xml))
        return;
    // The loop above meets no element that names the comments part, so it is found by type among
    // the relationships.
    for (const Relationship &rel : rels)
        if (rel.type == QLatin1String("comments"))
            losses.add(Losses::Comments, countIn(rel.target, {QLatin1String("comment")}));
}

SheetFiles::Read Reader::read()
{
    SheetFiles::Read result;
    if (!package.error().isEmpty()) {
        result.error = QStringLiteral("This is not an .xlsx file: ") + package.error() + QLatin1Char('.');
        return result;
    }
    // The usual name, used when the package's relationships name no workbook.
    QString workbook = QStringLiteral("xl/workbook.xml");
    for (const Relationship &rel : relationships(QString()))
        if (rel.type == QLatin1String("officeDocument"))
            workbook = rel.target;
    // After a failure in the relationships this message would mislead, so that error goes on to
    // the end and is reported there.
    if (!package.contains(workbook) && !failed()) {
        result.error = QStringLiteral("This is not an .xlsx file: it holds no workbook part.");
        return result;
    }
    const Relationships rels = relationships(workbook);
    // Before the sheets, whose cells refer to both by index. The hash has no fixed order, which
    // does no harm as neither part needs the other. A part named here but absent fails the read.
    for (const Relationship &rel : rels) {
        if (rel.type == QLatin1String("sharedStrings"))
            readSharedStrings(rel.target);
        else if (rel.type == QLatin1String("styles"))
            readStyles(rel.target);
    }
    struct Entry {
        QString name;
        Relationship rel;
    };
    // Sheets in workbook order, which rels does not keep, gathered first so that date1904 is known
    // before a cell is read.
    QList<Entry> entries;
    XmlInput xml(partOf(workbook), workbook);
    while (xml.next()) {
        if (xml.isStart(QLatin1String("workbookPr")))
            date1904 = isTrue(xml.attribute(QLatin1String("date1904")), false);
        else if (xml.isStart(QLatin1String("sheet")))
            entries.append({xml.attribute(QLatin1String("name")).toString(),
                            rels.value(namespacedAttribute(xml, QLatin1String("id")).toString())});
    }
    finish(xml);
    QList<SheetList::Sheet> sheets;
    for (const Entry &entry : std::as_const(entries)) {
        if (failed())
            break;
        if (entry.rel.type == QLatin1String("chartsheet")) {
            losses.add(Losses::Drawings);
            continue;
        }
        if (entry.rel.type != QLatin1String("worksheet") || !package.contains(entry.rel.target))
            continue; // dialog and macro sheets hold no cells of a worksheet
        // Checked before readSheet(), so the parts of further sheets are counted without being
        // inflated.
        if (sheets.size() == SheetList::kMaxSheets) {
            losses.add(Losses::SheetsBeyond);
            continue;
        }
        SheetList::Sheet sheet;
        sheet.name = entry.name;
        readSheet(entry.rel.target, sheet);
        sheets.append(sheet);
    }
    return CellValues::readResult(sheets, losses, error, QStringLiteral(".xlsx"), QStringLiteral("worksheet"));
}

} // namespace

SheetFiles::Read read(const QByteArray &bytes)
{
    return Reader(bytes).read();
}

} // namespace XlsxReader
