// The files library as the window and the command-line tool use it: workbooks written as .xlsx
// and .ods and read back, files made by another spreadsheet program, cells of hand-made files, the
// notes for what a file cannot carry, and the limits that keep hostile files harmless.
#include "files/package.h"
#include "files/sheetfiles.h"

#include "model/sheetmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using SheetFiles::Kind;

namespace {
// JSON written with single quotes, which read as double quotes, keeps the tables legible.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &error);
    // A typing mistake in a table stops the whole program here, as an empty object could otherwise
    // make a test pass or fail for the wrong reason.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test: %s", text);
    return doc.object();
}

// Entries go in by list order, which matters for .ods, where the media type has to come first. The
// bytes are taken as given, so callers can also build archives with broken or absent parts.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &parts)
{
    PackageWriter writer;
    for (const auto &[name, bytes] : parts)
        writer.add(name, bytes);
    return writer.finish();
}

// This is attribute text, not a bare address: it is pasted into the root tag of each main part and
// puts its unprefixed elements in the spreadsheet namespace.
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// An .xlsx of one sheet "S" with this sheetData (and more of the worksheet), strings and styles.
QByteArray xlsxWith(const QByteArray &sheet, const QByteArray &strings = {}, const QByteArray &styles = {},
                    const QByteArray &workbookPr = {})
{
    // The relationships join the parts: the workbook's sheet names rId1, which leads to
    // worksheets/sheet1.xml, with targets relative to the xl folder. All three are present even
    // when the strings or styles are empty.
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    // The extra workbook element goes before the sheets; the table uses it to select the 1904 date
    // system.
    const QByteArray workbook = "<workbook " + kMain
        + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + workbookPr
        + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The sheet text goes straight into the worksheet element, so a caller supplies sheetData
    // itself and may add siblings such as mergeCells, or leave a tag open on purpose.
    return zipOf({{"xl/workbook.xml", workbook},
                  {"xl/_rels/workbook.xml.rels", rels},
                  {"xl/worksheets/sheet1.xml", "<worksheet " + kMain + ">" + sheet + "</worksheet>"},
                  {"xl/sharedStrings.xml", "<sst " + kMain + ">" + strings + "</sst>"},
                  {"xl/styles.xml", "<styleSheet " + kMain + ">" + styles + "</styleSheet>"}});
}

// An .ods whose spreadsheet holds these tables, with these automatic styles, its content after
// this prologue.
QByteArray odsWith(const QByteArray &tables, const QByteArray &styles = {}, const QByteArray &prologue = {})
{
    // An XML declaration or document type is allowed only ahead of the root element, hence the
    // prologue's place. The root declares each prefix the tables use; a row with a new prefix
    // needs it declared here, or the content is no longer namespace-well-formed.
    const QByteArray content = prologue
        + "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
          "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
          "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\">"
          "<office:automatic-styles>"
        + styles + "</office:automatic-styles><office:body><office:spreadsheet>" + tables
        + "</office:spreadsheet></office:body></office:document-content>";
    return zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// The rows may include whatever else a table can hold, such as columns before them or shapes after
// them.
QByteArray odsTable(const QByteArray &rows)
{
    return "<table:table table:name=\"S\">" + rows + "</table:table>";
}

// A missing sheet, map or key gives an empty value at each step instead of a crash. An absent cell
// therefore equals an empty object, and a test that expects one cannot tell absent from empty.
QJsonObject cellOf(const QJsonObject &content, int sheet, const QString &key)
{
    return content.value("sheets").toArray().at(sheet).toObject().value("cells").toObject().value(key).toObject();
}

// Every kind but Xlsx is called ods, which is enough for the two kinds the table loops over.
QString kindName(Kind kind)
{
    return kind == Kind::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("ods");
}

// This is the plural wording, so it fits counts above one; a single cell is noted as "1 cell
// outside A1:Z50 was left out".
const QString kOutside = QStringLiteral("%1 cells outside A1:Z50 were left out");
} // namespace

// Most tests here work in memory through readBytes and writeBytes, with workbooks as the JSON
// objects the window uses: a list of sheets, each with a name, its cells by key and perhaps column
// widths. The path functions are tested where the file itself matters: the fixtures, the size
// limit, .csv and the choice of kind. Files to be read are mostly assembled by the helpers above,
// so a row can hold XML that the program's own writer would not produce.
class TestSheetFiles : public QObject {
    Q_OBJECT

private slots:
    // Every row is written by the program and read back, as .xlsx and as .ods, and must come back
    // as it was, with no note on writing.
    void roundTrips_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QJsonObject>("content");
        // Whole objects are compared later, so the reader must add no keys of its own, such as an
        // empty format, and must keep a sheet without cells and a cell with only a fill. The texts
        // include ones that look like something else: TRUE, #N/A, and _x0041_, which an .xlsx
        // reader would turn into "A" if the writer did not escape it.
        const QList<std::pair<const char *, QJsonObject>> workbooks{
            {"several sheets with formulas between them, one empty",
             json("{'sheets':[{'name':'Sheet1','cells':{'A1':{'v':'12'},'A2':{'v':'=A1*2'},"
                  "'B1':{'v':'=Data!A1+\\u0027Q1 budget\\u0027!B2'},"
                  "'C1':{'v':'=SUM(Data!A1:A3)+\\u0027It\\u0027\\u0027s\\u0027!A1'}}},"
                  "{'name':'Data','cells':{'A1':{'v':'3'},'A3':{'v':'-0.25'}}},"
                  "{'name':'Q1 budget','cells':{'B2':{'v':'=SUM(Data!A1:A3)'}}},"
                  "{'name':'It\\u0027s','cells':{}},{'name':'Empty','cells':{}}]}")},
            {"formats, styles, a styled empty cell and widths",
             json("{'sheets':[{'name':'Sheet1','columnWidths':{'A':140,'C':61,'Z':333},'cells':{"
                  "'A1':{'v':'1234.5','format':'currency','bold':true},"
                  "'A2':{'v':'0.125','format':'percent','italic':true,'underline':true},"
                  "'A3':{'v':'1234567','format':'comma','fill':'#FFEE00','color':'#123456'},"
                  "'A4':{'v':'45366','format':'date'},'A5':{'v':'45366.5','format':'date'},"
                  "'A6':{'v':'=A4+1','format':'date'},'B1':{'fill':'#00FF00'},'B2':{'format':'percent'},"
                  "'Z50':{'v':'last','bold':true,'italic':true}}}]}")},
            {"texts: XML's own characters, other scripts, spaces, tabs, lines, escapes",
             json("{'sheets':[{'name':'Tęxt ✓','cells':{'A1':{'v':'<a & \\'b\\'> \\\"c\\\"'},"
                  "'A2':{'v':'₹ café 日本 𝄞'},'A3':{'v':'  two  spaces and three   '},"
                  "'A4':{'v':'tab\\there'},'A5':{'v':'line one\\nline two\\n'},'A6':{'v':'_x0041_ stays'},"
                  "'A7':{'v':'TRUE'},'A8':{'v':'#N/A'},'A9':{'v':'#ERR'},'A10':{'v':'=\\'=\\''}}}]}")},
            {"formulas of every kind of token",
             json("{'sheets':[{'name':'Sheet1','cells':{"
                  "'A1':{'v':'=IF(AND(B1>=1,B1<>2),\\\"yes \\\"\\\"q\\\"\\\"\\\",-B1%)'},"
                  "'A2':{'v':'=SUM($A$1:B$2)*2^3&\\\"x\\\"'},'A3':{'v':'=CONCAT(\\\"a\\\",\\\"b\\\")'},"
                  "'A4':{'v':'=TRUE'},'A5':{'v':'=#REF!+1'},'A6':{'v':'=NOPE(1)'},'A7':{'v':'=IF(A1,,1)'}}}]}")},
        };
        // Each workbook runs once per kind, which makes eight rows, and the kind in the row's name
        // shows which format failed.
        for (Kind kind : {Kind::Xlsx, Kind::Ods})
            for (const auto &[what, content] : workbooks)
                QTest::addRow("%s: %s", qPrintable(kindName(kind)), what) << kind << content;
    }

    void roundTrips()
    {
        QFETCH(Kind, kind);
        QFETCH(QJsonObject, content);
        SheetFiles::Written written;
        // The bytes are the return value, while the error and the notes come back through the last
        // argument, so they can be checked before anything is read.
        const QByteArray bytes = SheetFiles::writeBytes(kind, content, written);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(written.notes, QStringList());
        // The notes from reading are not compared. They need not be empty: the formula =NOPE(1) is
        // written without a note, but reading such a formula from a file gives one.
        const SheetFiles::Read read = SheetFiles::readBytes(bytes, kind);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // A failed comparison of JSON objects says little about where they differ, so the content
        // read is printed in full first.
        if (read.content != content)
            qWarning("%s", QJsonDocument(read.content).toJson(QJsonDocument::Compact).constData());
        QCOMPARE(read.content, content);
    }

    // Programs tell an OpenDocument file by its first entry: the media type, stored as it is.
    void odsStartsWithItsMediaType()
    {
        SheetFiles::Written written;
        const QByteArray bytes = SheetFiles::writeBytes(Kind::Ods, json("{'sheets':[{'name':'S','cells':{}}]}"),
                                                        written);
        // The checks below follow the header in front of a zip entry: signature at byte 0,
        // compression method at 8, name length at 26, extra length at 28, and the name from 30.
        const QByteArray type = "application/vnd.oasis.opendocument.spreadsheet";
        QCOMPARE(bytes.left(4), QByteArray("PK\x03\x04"));
        QCOMPARE(bytes.mid(8, 2), QByteArray(2, '\0')); // stored, not deflated
        // The explicit length is needed because the literal holds zero bytes, at the first of
        // which a plain conversion would stop.
        QCOMPARE(bytes.mid(26, 4), QByteArray("\x08\0\0\0", 4)); // a name of 8 bytes, no extra field
        // With an 8-byte name and no extra field the data starts at 30 + 8 = 38, so name and media
        // type stand side by side, readable without unpacking anything.
        QCOMPARE(bytes.mid(30, 8 + type.size()), "mimetype" + type);
    }

    // The files another program made hold the same workbook; both read alike.
    void readsFilesOfAnotherProgram_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xlsx") << "workbook.xlsx";
        QTest::newRow("ods") << "workbook.ods";
    }

    void readsFilesOfAnotherProgram()
    {
        QFETCH(QString, fileName);
        // VADIDE_FIXTURES has to be a string literal, since it is joined with "/" at compile time.
        const SheetFiles::Read read = SheetFiles::read(QStringLiteral(VADIDE_FIXTURES "/") + fileName);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // One expected list serves both rows, so the two readers must count the same losses and
        // report them in the same order and words.
        QCOMPARE(read.notes,
                 QStringList({kOutside.arg(2),
                              "1 cell's number format was left out (only currency, percent, comma and "
                              "date are kept)",
                              "1 merged area was left out; its cells are separate"}));
        const QJsonArray sheets = read.content.value("sheets").toArray();
        QStringList names;
        for (const QJsonValue &sheet : sheets)
            names << sheet.toObject().value("name").toString();
        QCOMPARE(names, QStringList({"Budget", "Q1 budget", "Far", "Empty"}));

        // Raw texts and formats as the window will hold them.
        const QList<std::tuple<int, const char *, const char *, const char *>> cells{
            {0, "A3", "Food & drink <café>", ""},
            {0, "B2", "1200", "currency"},
            {0, "C2", "=B2/B$5", "percent"},
            {0, "B5", "=SUM(B2:B4)", "comma"},
            {0, "C5", "=SUM($C$2:$C$4)", "percent"},
            {0, "B6", "45366", "date"},
            {0, "C6", "=B6+30", "date"},
            {0, "A7", "TRUE", ""},
            {0, "B7", "=IF(B5>1000,\"high\",\"low\")", ""},
            {0, "B8", "=TEXTJOIN(\"-\",1,A2:A4)", ""},
            {0, "C8", "two\nlines", ""},
            {1, "A1", "=Budget!B5*2", ""},
            {1, "A2", "='Q1 budget'!A1+1", ""},
            {1, "B1", "=SUM(Budget!B2:B4)", "currency"},
            {1, "B2", "=CONCATENATE(\"x \"\"\",Budget!A2)", ""},
            {1, "A3", "=VLOOKUP(\"Travel\",Budget!A2:B4,2,0)", ""},
            {1, "A4", "Ünïcödé ✓ 𝄞", ""},
            {1, "B3", "merged", ""},
            {2, "Z1", "Z1", ""},
            {2, "A50", "50", ""},
        };
        // A format of "" stands for a cell without a format key, because a missing value converts
        // to an empty string.
        for (const auto &[sheet, key, raw, format] : cells) {
            const QJsonObject cell = cellOf(read.content, sheet, key);
            QCOMPARE(cell.value("v").toString(), QString::fromUtf8(raw));
            QCOMPARE(cell.value("format").toString(), QString::fromUtf8(format));
        }
        // Z1 and A50 lie on the last column and the last row and are kept. The size check proves
        // that no other cell came along, which looking up single keys could not.
        QCOMPARE(sheets.at(2).toObject().value("cells").toObject().size(), 2);
        QCOMPARE(sheets.at(3).toObject().value("cells").toObject().size(), 0);

        // The whole object is compared, so a stray key such as italic would fail as well.
        QCOMPARE(cellOf(read.content, 0, "A1"), json("{'v':'Item','bold':true,'fill':'#FFFF00','color':'#C00000'}"));
        QVERIFY(cellOf(read.content, 0, "A5").value("italic").toBool());
        QVERIFY(cellOf(read.content, 0, "C8").value("underline").toBool());
        // Only columns with a width of their own may appear. The widths are compared with each
        // other and not with fixed numbers, so the test does not depend on an exact conversion of
        // units.
        const QJsonObject widths = sheets.at(0).toObject().value("columnWidths").toObject();
        QCOMPARE(widths.keys(), QStringList({"A", "B"}));
        QVERIFY(widths.value("A").toInt() > widths.value("B").toInt());

        // The values this program computes for the first sheet, as the grid shows them.
        SheetModel model;
        // Loading the content into the model checks that the formulas read can also be computed,
        // not merely that their text is right.
        model.open(read.content);
        // Rows and columns count from 0, so {1, 2} is C2, which is B2/B$5. B5 shows 1,650, but
        // 1200/1650 would show 72.73%; the expected 72.75% needs a total near 1649.5, so the
        // division must use the unrounded value.
        const QList<std::tuple<int, int, const char *>> shown{{1, 1, "₹1,200.00"},
                                                              {1, 2, "72.75%"},
                                                              {4, 1, "1,650"},
                                                              {4, 2, "100%"},
                                                              {6, 1, "high"},
                                                              {6, 2, "#DIV/0!"},
                                                              {7, 1, "Rent-Food & drink <café>-Travel"}};
        for (const auto &[row, col, text] : shown)
            QCOMPARE(model.shown(row, col), QString::fromUtf8(text));
    }

    // Cells of hand-made files: what each way a format stores a value reads as.
    void readsCells_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        // The expected cell is complete: a format or style not listed must be absent.
        QTest::addColumn<QJsonObject>("cell");

        // Only B1 holds the formula's text; C3 has just the index of the shared group and must get
        // its formula from B1.
        const QByteArray shared = xlsxWith("<sheetData><row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:C3\" si=\"0\">"
                                           "$A$1+A1</f></c></row><row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/>"
                                           "</c></row></sheetData>");
        QTest::newRow("xlsx: a shared formula at its master")
            << Kind::Xlsx << shared << "B1" << json("{'v':'=$A$1+A1'}");
        // C3 is one column right of B1 and two rows below it, so the relative A1 becomes B3 while
        // $A$1 stays.
        QTest::newRow("xlsx: a shared formula moved with its cell")
            << Kind::Xlsx << shared << "C3" << json("{'v':'=$A$1+B3'}");
        // The two runs give "bo" and "ld ", and the last space survives. Bold on a single run does
        // not make the cell bold, so the expected object has no such key.
        QTest::newRow("xlsx: rich text runs joined, reading aids left out")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData>",
                        "<si><r><t>bo</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ld </t></r>"
                        "<rPh><t>x</t></rPh></si>")
            << "A1" << json("{'v':'bold '}");
        // The empty first row still counts as row 1 and the empty first cell as column A, so the
        // text lands in B2. Skipping empty elements would put it in A1.
        QTest::newRow("xlsx: places counted without r attributes")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row/><row><c/><c t=\"inlineStr\"><is><t>b2</t></is></c></row></sheetData>") << "B2"
            << json("{'v':'b2'}");
        // Decoding must be a single pass from the left: _x005F_ gives "_", and the x0041_ after it
        // then stays text. A second pass would see _x0041_ and turn it into "A".
        QTest::newRow("xlsx: escaped characters")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>a_x000D_b_x005F_x0041_</v></c>"
                        "</row></sheetData>")
            << "A1" << json("{'v':'a\\rb_x0041_'}");
        // The type attribute decides what the stored 0 means; without it the cell would read as a
        // number.
        QTest::newRow("xlsx: truth value and error")
            << Kind::Xlsx << xlsxWith("<sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><v>0</v></c></row></sheetData>")
            << "A1" << json("{'v':'FALSE'}");
        // Noon adds half a day to day 45366. The date format comes from the cell's type alone, as
        // the cell names no style.
        QTest::newRow("xlsx: a date value")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-03-15T12:00:00"
                        "</v></c></row></sheetData>")
            << "A1" << json("{'v':'45366.5','format':'date'}");
        // A cell's s attribute counts the cellXfs entries from 0: entry 1 uses the custom format
        // 170 declared here, and entry 2 uses 14, which is built in and so declared nowhere.
        const QByteArray styles = "<numFmts><numFmt numFmtId=\"170\" formatCode=\"d/m/yy\"/></numFmts>"
                                  "<fonts><font/></fonts><fills><fill/></fills>"
                                  "<cellXfs><xf/><xf numFmtId=\"170\"/><xf numFmtId=\"14\"/></cellXfs>";
        // The 1904 system starts 1462 days after the usual one, so 43904 + 1462 = 45366. Without
        // the shift the date would be about four years too early.
        QTest::newRow("xlsx: a number in a date format of the 1904 system")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>43904</v></c></row></sheetData>", {}, styles,
                        "<workbookPr date1904=\"1\"/>")
            << "A1" << json("{'v':'45366','format':'date'}");
        // This row reuses the styles but does not set the 1904 system, so the value 2 stays as it
        // is.
        QTest::newRow("xlsx: a built-in date format") << Kind::Xlsx
                                                      << xlsxWith("<sheetData><row r=\"1\"><c r=\"A1\" s=\"2\"><v>2</v>"
                                                                  "</c></row></sheetData>",
                                                                  {}, styles)
                                                      << "A1" << json("{'v':'2','format':'date'}");

        // One cell element stands for a block of two rows by two columns. B2 is its last copy, so
        // the test fails if either repeat count is ignored.
        const QByteArray repeated = odsWith(odsTable(
            "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\" "
            "office:value-type=\"float\" office:value=\"7\"/></table:table-row>"));
        QTest::newRow("ods: a repeated cell in a repeated row") << Kind::Ods << repeated << "B2" << json("{'v':'7'}");
        // White space in the XML collapses, so "a", two spaces, a line end and a space before "b"
        // become "a b". Only text:s, text:tab and text:line-break add exact characters, and a
        // second paragraph begins a new line.
        QTest::newRow("ods: spaces, tabs, lines and spans")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"
                                "<text:s text:c=\"2\"/>a  \n b<text:s/><text:tab/>c<text:span> d</text:span></text:p>"
                                "<text:p>e<text:line-break/>f</text:p></table:table-cell></table:table-row>"))
            << "A1" << json("{'v':'  a b \\tc d\\ne\\nf'}");
        // A duration becomes a fraction of a day: 18 / 24 = 0.75. It gets no format.
        QTest::newRow("ods: a time")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row><table:table-cell office:value-type=\"time\" "
                                "office:time-value=\"PT18H00M00S\"/></table:table-row>"))
            << "A1" << json("{'v':'0.75'}");
        // The cell names no style, so the column's default applies. The child's red replaces the
        // parent's blue, while bold, from weight 700, and the percent format are inherited.
        // Colours come out in upper case.
        QTest::newRow("ods: a style from its parent, the column's default style")
            << Kind::Ods
            << odsWith(odsTable("<table:table-column table:default-cell-style-name=\"child\"/>"
                                "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                                "</table:table-row>"),
                       "<number:percentage-style style:name=\"P\"><number:number number:decimal-places=\"1\"/>"
                       "</number:percentage-style>"
                       "<style:style style:name=\"parent\" style:family=\"table-cell\" style:data-style-name=\"P\">"
                       "<style:text-properties fo:font-weight=\"700\" fo:color=\"#0000ff\"/></style:style>"
                       "<style:style style:name=\"child\" style:family=\"table-cell\" "
                       "style:parent-style-name=\"parent\"><style:text-properties fo:color=\"#ff0000\"/>"
                       "</style:style>")
            << "A1" << json("{'v':'1','format':'percent','bold':true,'color':'#FF0000'}");
        // The comment's paragraph lies inside the cell element too, so collecting every paragraph
        // beneath the cell would put "note" into the text.
        QTest::newRow("ods: a comment is not the cell's text")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row><table:table-cell office:value-type=\"string\"><office:annotation>"
                                "<text:p>note</text:p></office:annotation><text:p>value</text:p></table:table-cell>"
                                "</table:table-row>"))
            << "A1" << json("{'v':'value'}");
    }

    void readsCells()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QJsonObject, cell);
        const SheetFiles::Read read = SheetFiles::readBytes(file, kind);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // The helpers write a single sheet, hence index 0; rows for a second sheet would need
        // another column in the table.
        QCOMPARE(cellOf(read.content, 0, key), cell);
    }

    // One note per kind of loss, with its count.
    void notesWhatReadingLeftOut_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("notes");

        // AA1, XFD1 and A51 make the three. B51 has a style but no content and is not counted, and
        // the unknown function in XFD1 gets no note because its cell is dropped anyway.
        QTest::newRow("xlsx: cells past Z and row 50, and a formula among them")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row r=\"1\"><c r=\"AA1\"><v>1</v></c><c r=\"XFD1\"><f>NOPE()</f></c></row>"
                        "<row r=\"51\"><c r=\"A51\"><v>1</v></c><c r=\"B51\" s=\"0\"/></row></sheetData>")
            << QStringList{kOutside.arg(3)};
        // A1 and B1 use the same unknown function and still count as two, as formulas are counted
        // and not function names. The array formula has its own note even though its text can be
        // read.
        QTest::newRow("xlsx: unknown functions, unread and array formulas")
            << Kind::Xlsx
            << xlsxWith("<sheetData><row r=\"1\"><c r=\"A1\"><f>NOPE(1)</f></c><c r=\"B1\"><f>NOPE(2)</f></c>"
                        "<c r=\"C1\"><f>SUM({1,2})</f></c><c r=\"D1\"><f t=\"array\" ref=\"D1\">SUM(A1:B1*2)</f></c>"
                        "</row></sheetData>")
            << QStringList{"2 formulas use functions this program does not have; they were kept as written",
                           "1 formula could not be read; it was kept as written",
                           "1 array formula was read as an ordinary formula"};
        // Both cells share one style, but only A1 is a number, so the lost number format counts
        // once while the theme colour counts twice.
        QTest::newRow("xlsx: other formats, theme colours, merged cells")
            << Kind::Xlsx
            << xlsxWith(
                   "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>0</v></c>"
                   "</row></sheetData><mergeCells><mergeCell ref=\"A1:B1\"/><mergeCell ref=\"C1:C2\"/></mergeCells>",
                   "<si><t>text</t></si>",
                   "<fonts><font><color theme=\"1\"/></font></fonts><fills><fill/></fills>"
                   "<cellXfs><xf/><xf numFmtId=\"2\" fontId=\"0\"/></cellXfs>")
            << QStringList{"1 cell's number format was left out (only currency, percent, comma and date are kept)",
                           "2 colours set from a theme or palette were left out",
                           "2 merged areas were left out; their cells are separate"};
        // The repeats are multiplied out: 30 columns by 1000000 rows, less the 26 by 50 cells
        // kept, leaves 29998700. The comment and the drawings are counted too, though they come
        // after the last row the sheet can hold.
        QTest::newRow("ods: a repeated row past row 50, comments, drawings")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
                                "table:number-columns-repeated=\"30\" office:value-type=\"float\" office:value=\"1\"/>"
                                "</table:table-row><table:table-row><table:table-cell><office:annotation/>"
                                "</table:table-cell></table:table-row><table:shapes><draw:frame/><draw:frame/>"
                                "</table:shapes>"))
            << QStringList{kOutside.arg(30 * 1000000 - 26 * 50), "1 comment was left out",
                           "2 charts, pictures or drawings were left out"};
        // With 28 tables, T0 to T25 fill the 26 places and T26 and T27 are the two left out.
        QByteArray tables;
        for (int i = 0; i < 28; ++i)
            tables += "<table:table table:name=\"T" + QByteArray::number(i) + "\"/>";
        QTest::newRow("ods: sheets past the 26th")
            << Kind::Ods << odsWith(tables) << QStringList{"2 sheets past the 26th were left out"};
        // The text sits in the value attribute with no paragraph, so the limit has to apply to
        // that source as well. At 9000 characters it is 808 over.
        QTest::newRow("ods: a long text")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row><table:table-cell office:value-type=\"string\" office:string-value=\""
                                + QByteArray(9000, 'x') + "\"/></table:table-row>"))
            << QStringList{"1 text longer than 8192 characters was cut"};
    }

    void notesWhatReadingLeftOut()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, notes);
        const SheetFiles::Read read = SheetFiles::readBytes(file, kind);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // The order of the notes is part of the comparison, so a new kind of note has to take a
        // fixed place among the others.
        QCOMPARE(read.notes, notes);
    }

    // What a file type cannot hold is changed or left out with a note, and reads back as written.
    void notesWhatWritingChanged_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QJsonObject>("content");
        QTest::addColumn<QStringList>("notes");
        // This column differs from the content wherever writing had to change something; a change
        // that is only noted but not carried out fails on it.
        QTest::addColumn<QJsonObject>("readBack");

        // The slash becomes "_", which takes the name a_b, so the second sheet moves to "a_b (2)";
        // the third is cut to 31 characters. Formulas must follow the sheets and not the spelling:
        // a_b!B1 in the original meant the second sheet and now names "a_b (2)".
        QTest::newRow("xlsx: sheet names it forbids, and formulas naming them")
            << Kind::Xlsx
            << json("{'sheets':[{'name':'a/b','cells':{'A1':{'v':'=\\u0027a/"
                    "b\\u0027!B1+a_b!B1'}}},{'name':'a_b','cells':{}},"
                    "{'name':'A very long name of more than thirty-one characters','cells':{}}]}")
            << QStringList{"3 sheet names were changed to ones this file type allows"}
            << json("{'sheets':[{'name':'a_b','cells':{'A1':{'v':'=a_b!B1+\\u0027a_b (2)\\u0027!B1'}}},"
                    "{'name':'a_b (2)','cells':{}},{'name':'A very long name of more than t','cells':{}}]}");
        // The text saved is the formula exactly as typed, with its "=", so it reads back
        // unchanged. AB1 is column 28, past Z, and is dropped.
        QTest::newRow("ods: a formula no file can hold is text, cells outside the sheet are left out")
            << Kind::Ods << json("{'sheets':[{'name':'S','cells':{'A1':{'v':'=SUM(A2'},'AB1':{'v':'far'}}}]}")
            << QStringList{"1 cell outside A1:Z50 was left out",
                           "1 formula could not be written as a formula of this file type; it was saved as text"}
            << json("{'sheets':[{'name':'S','cells':{'A1':{'v':'=SUM(A2'}}}]}");
        // XML 1.0 has no way to hold this character, not even as a reference, so it has to go and
        // the loss is noted.
        QTest::newRow("ods: control characters")
            << Kind::Ods << json("{'sheets':[{'name':'S','cells':{'A1':{'v':'a\\u0001b'}}}]}")
            << QStringList{"1 text lost characters this file type cannot hold"}
            << json("{'sheets':[{'name':'S','cells':{'A1':{'v':'ab'}}}]}");
        // The _xHHHH_ escape of .xlsx can carry the same character, so nothing is lost and no note
        // is due.
        QTest::newRow("xlsx: control characters travel escaped")
            << Kind::Xlsx << json("{'sheets':[{'name':'S','cells':{'A1':{'v':'a\\u0001b'}}}]}") << QStringList()
            << json("{'sheets':[{'name':'S','cells':{'A1':{'v':'a\\u0001b'}}}]}");
    }

    void notesWhatWritingChanged()
    {
        QFETCH(Kind, kind);
        QFETCH(QJsonObject, content);
        QFETCH(QStringList, notes);
        QFETCH(QJsonObject, readBack);
        SheetFiles::Written written;
        const QByteArray bytes = SheetFiles::writeBytes(kind, content, written);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(written.notes, notes);
        // If reading failed, the content would be empty and differ from the expected one, so no
        // separate check for an error is needed.
        QCOMPARE(SheetFiles::readBytes(bytes, kind).content, readBack);
    }

    // Hostile and broken files: a clear error, no content, no crash and no hang.
    void refusesBadFiles_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");

        // The bytes begin with the right zip signature, so a check of the first four alone would
        // let them through.
        QTest::newRow("xlsx: garbage") << Kind::Xlsx << QByteArray("PK\x03\x04 not really a zip")
                                       << "This is not an .xlsx file: it is not a zip archive";
        // A zip archive keeps its directory at the end, so cutting a good file in half removes it.
        const QByteArray good = xlsxWith("<sheetData/>");
        QTest::newRow("xlsx: cut short") << Kind::Xlsx << good.left(good.size() / 2) << "not a zip archive";
        QTest::newRow("xlsx: no workbook") << Kind::Xlsx << zipOf({{"a.txt", "a"}}) << "it holds no workbook part";
        // Here the workbook part is found but lists no sheet, so this must fail at a later point
        // than the row before, with a different message.
        QTest::newRow("xlsx: no worksheet")
            << Kind::Xlsx << zipOf({{"xl/workbook.xml", "<workbook " + kMain + "/>"}}) << "holds no worksheet";
        // A part that inflates past the limit from a file of a few hundred kilobytes.
        QTest::newRow("xlsx: a zip bomb")
            << Kind::Xlsx << zipOf({{"xl/workbook.xml", QByteArray(Limits::kMaxPartSize + 1, ' ')}})
            << "its part xl/workbook.xml is larger than 64 MiB inflated";
        // The loop includes its upper bound and so makes one part more than allowed. The parts are
        // empty, so their number alone can cause the refusal.
        QList<std::pair<QString, QByteArray>> many;
        for (int i = 0; i <= Limits::kMaxEntries; ++i)
            many.append({QString::number(i), QByteArray()});
        QTest::newRow("xlsx: too many parts") << Kind::Xlsx << zipOf(many) << "it holds more than 10000 parts";
        // Each entity refers ten times to the one before, so lol9 would expand to a billion copies
        // of lol0 from a text of under a kilobyte.
        QByteArray laughs = "<!ENTITY lol0 \"lollollollollollollollollollol\">";
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY lol" + QByteArray::number(i) + " \""
                + QByteArray("&lol").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">";
        // The expected message is about the declaration itself, so the file is refused for having
        // a document type at all, whatever its entities hold.
        QTest::newRow("ods: an entity expansion attack")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row><table:table-cell><text:p>&lol9;</text:p></table:table-cell>"
                                "</table:table-row>"),
                       {}, "<?xml version=\"1.0\"?><!DOCTYPE office:document-content [" + laughs + "]>")
            << "its part content.xml declares a document type";
        QTest::newRow("xlsx: not well-formed XML") << Kind::Xlsx << xlsxWith("<sheetData><row></sheetData>")
                                                   << "its part xl/worksheets/sheet1.xml is not well-formed XML";
        // The content is well-formed XML, so the refusal has to come from the media type the
        // archive declares.
        QTest::newRow("ods: another OpenDocument type")
            << Kind::Ods << zipOf({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<a/>"}})
            << "it says it is application/vnd.oasis.opendocument.text";
        // No document type declares the entity. Only the part's name is matched, which leaves the
        // rest of the message free to change.
        QTest::newRow("ods: an undeclared entity")
            << Kind::Ods
            << odsWith(odsTable("<table:table-row><table:table-cell>&boom;</table:table-cell></table:table-row>"))
            << "its part content.xml";
        // The spreadsheet element is there but empty, which is not the same as a table without
        // cells: that one is a valid empty sheet.
        QTest::newRow("ods: no table") << Kind::Ods << odsWith({}) << "holds no spreadsheet table";
        QTest::newRow("ods: garbage") << Kind::Ods << QByteArray(300, '\xff') << "This is not an .ods file";
    }

    void refusesBadFiles()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const SheetFiles::Read read = SheetFiles::readBytes(file, kind);
        // An empty error contains none of the expected texts, so this also fails when the file is
        // accepted.
        QVERIFY2(read.error.contains(error), qPrintable(read.error));
        // A refusal must not hand back the sheets read before the fault was found.
        QVERIFY(read.content.isEmpty());
    }

    // All parts of a file together stop at their limit, though each is within its own.
    void refusesPartsLargerTogetherThanTheLimit()
    {
        // The two tags add 11 bytes to the blanks, so the part ends 9 bytes under the limit for a
        // single part.
        const QByteArray part = "<sst>" + QByteArray(Limits::kMaxPartSize - 20, ' ') + "</sst>";
        QByteArray rels = "<Relationships>";
        QList<std::pair<QString, QByteArray>> parts;
        // With limits of 64 and 256 MiB this makes 256 / 64 + 1 = 5 parts. Four would come to 36
        // bytes less than the total allowed; the fifth goes past it.
        for (int i = 0; i < int(Limits::kMaxTotalSize / Limits::kMaxPartSize) + 1; ++i) {
            // Each part gets a relationship of its own, so none is a stray entry that nothing in
            // the workbook refers to.
            rels += "<Relationship Id=\"r" + QByteArray::number(i) + "\" Type=\"x/sharedStrings\" Target=\"s"
                + QByteArray::number(i) + ".xml\"/>";
            parts.append({QStringLiteral("xl/s%1.xml").arg(i), part});
        }
        // This workbook lists no sheets, so the total size has to be noticed before the reader
        // could complain of a missing worksheet.
        parts.append({QStringLiteral("xl/workbook.xml"), QByteArray("<workbook/>")});
        parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>"});
        const SheetFiles::Read read = SheetFiles::readBytes(zipOf(parts), Kind::Xlsx);
        QVERIFY2(read.error.contains("its parts are larger than 256 MiB inflated"), qPrintable(read.error));
    }

    void refusesFilesOverTheSizeLimit()
    {
        // The directory and the file in it are deleted when this object goes out of scope.
        QTemporaryDir dir;
        QFile file(dir.filePath("big.xlsx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(Limits::kMaxFileSize + 1)); // sparse: nothing is written
        file.close();
        // The file holds only zero bytes and is no zip archive, so the message about its size
        // proves that the size is checked before the contents.
        const SheetFiles::Read read = SheetFiles::read(file.fileName());
        QVERIFY2(read.error.contains("larger than 64 MiB"), qPrintable(read.error));
    }

    // A .csv file holds the shown values of the sheet asked for, other sheets readable by formulas.
    void writesShownValuesAsCsv()
    {
        QTemporaryDir dir;
        const QJsonObject content = json(
            "{'sheets':[{'name':'A','cells':{'A1':{'v':'1'}}},"
            "{'name':'B','cells':{'A1':{'v':'0.5','format':'percent'},'B1':{'v':'=2*3'}}}]}");
        const QString path = dir.filePath("b.csv");
        // The sheet number counts from 0, so 1 asks for sheet B, and nothing of sheet A may show
        // up in the file.
        const SheetFiles::Written written = SheetFiles::write(path, content, 1);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The 0.5 is written as it looks in the grid, 50%, and the formula as its result, 6.
        // Values are separated by commas, and the row ends in a line feed.
        QCOMPARE(file.readAll(), QByteArray("50%,6\n"));
        const SheetFiles::Read read = SheetFiles::read(path);
        // What .csv cannot carry is gone after reading: the sheet's name becomes Sheet1, 50% is a
        // text without a format, and 6 is no longer a formula.
        QCOMPARE(read.content, json("{'sheets':[{'name':'Sheet1','cells':{'A1':{'v':'50%'},'B1':{'v':'6'}}}]}"));
    }

    void refusesUnknownKinds()
    {
        // The ending is compared without regard to case.
        QCOMPARE(SheetFiles::kindOf("a.XLSX"), Kind::Xlsx);
        QCOMPARE(SheetFiles::kindOf("a.ods"), Kind::Ods);
        QCOMPARE(SheetFiles::kindOf("a.txt"), Kind::Unknown);
        // The test creates no such file, so the expected message shows that the kind is judged
        // from the name before the file is opened.
        QVERIFY(SheetFiles::read("a.txt").error.contains("Only .xlsx, .ods, .csv and .json files can be opened"));
        QVERIFY(SheetFiles::write("a.txt", QJsonObject()).error.contains("can be written"));
    }
};

// As no application object exists here either, the model used above must also work without one.
QTEST_APPLESS_MAIN(TestSheetFiles)
#include "tst_sheetfiles.moc"
