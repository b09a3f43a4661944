// The workbook content: the shown sheet written as cells of {"v": raw text} with this program's
// format and style keys beside it, the reading of a stored workbook back into canonical cell keys,
// and everything else a document holds kept as it was.
#include "model/workbook.h"

#include "model/geometry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

class TestWorkbook : public QObject {
    Q_OBJECT

    using Cells = QHash<QString, QString>;

    static QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

private slots:
    void writeKeepsRawTextsAndLeavesOutEmptyOnes()
    {
        const Cells cells{{QStringLiteral("A1"), QStringLiteral("=SUM(B1:B3)")},
                          {QStringLiteral("Z50"), QStringLiteral(" 12 ")},
                          {QStringLiteral("B2"), QString()}};
        QCOMPARE(Workbook::write(cells),
                 parse(R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"=SUM(B1:B3)"},"Z50":{"v":" 12 "}}}]})j"));
    }

    void emptySheetWritesAnEmptyCellsObject()
    {
        const QJsonObject written = Workbook::write(Cells{{QStringLiteral("A1"), QString()}});
        const QJsonValue cells =
            written.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("cells"));
        QVERIFY(cells.isObject());
        QVERIFY(cells.toObject().isEmpty());
        QCOMPARE(written, Workbook::empty());
        QCOMPARE(Workbook::empty(), parse(R"j({"sheets":[{"name":"Sheet1","cells":{}}]})j"));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Cells>("cells");
        QTest::newRow("no sheets key") << QByteArray("{}") << Cells();
        QTest::newRow("empty sheets") << QByteArray(R"j({"sheets":[]})j") << Cells();
        QTest::newRow("first sheet")
            << QByteArray(R"j({"sheets":[{"name":"X","cells":{"A1":{"v":"1"}}},{"cells":{"B1":{"v":"2"}}}]})j")
            << Cells{{"A1", "1"}};
        QTest::newRow("A01 loads into A1; A1 sorts after it and wins")
            << QByteArray(R"j({"sheets":[{"cells":{"A01":{"v":"a"},"A1":{"v":"b"}}}]})j") << Cells{{"A1", "b"}};
        QTest::newRow("cells beyond the sheet and names that are no cell load nothing") << QByteArray(
            R"j({"sheets":[{"cells":{"AB1":{"v":"x"},"xA1":{"v":"x"},"A0":{"v":"x"},"A51":{"v":"x"},"a1":{"v":"x"},"Z50":{"v":"z"}}}]})j")
                                                                                        << Cells{{"Z50", "z"}};
        QTest::newRow("row too large for an integer")
            << QByteArray(R"j({"sheets":[{"cells":{"A99999999999999999999":{"v":"x"}}}]})j") << Cells();
        QTest::newRow("v of every JSON type") << QByteArray(
            R"j({"sheets":[{"cells":{"A1":{"v":2.5},"A2":{"v":true},"A3":{"v":null},"A4":{},"A5":"bare","A6":{"v":"=A1"}}}]})j")
                                              << Cells{{"A1", "2.5"},
                                                       {"A2", "true"},
                                                       {"A3", ""},
                                                       {"A4", ""},
                                                       {"A6", "=A1"}};
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(Cells, cells);
        QCOMPARE(Workbook::read(QJsonDocument::fromJson(content).object()).sheets.first().cells, cells);
    }

    void everySheetIsReadInOrderWithItsName()
    {
        const Workbook::Book book = Workbook::read(parse(
            R"j({"sheets":[{"name":"Q1 budget","cells":{"A1":{"v":"1"}}},{"cells":{"B1":{"v":"=A1"}}},{"name":7}]})j"));
        QCOMPARE(book.sheets.size(), 3);
        QCOMPARE(book.sheets[0].name, QStringLiteral("Q1 budget"));
        QCOMPARE(book.sheets[1].name, QStringLiteral("Sheet2")); // a sheet without a name
        QCOMPARE(book.sheets[2].name, QStringLiteral("Sheet3"));
        QCOMPARE(book.sheets[1].cells, (Cells{{"B1", "=A1"}}));
        QCOMPARE(Workbook::read(parse("{}")).sheets.size(), 1);

        // Sheets past the most a workbook shows are kept as they were, after the others.
        QJsonArray many;
        for (int i = 0; i <= Workbook::kMaxSheets; ++i)
            many.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("S%1").arg(i)},
                                    {QStringLiteral("cells"), QJsonObject()}});
        const QJsonObject stored{{QStringLiteral("sheets"), many}};
        const Workbook::Book read = Workbook::read(stored);
        QCOMPARE(read.sheets.size(), Workbook::kMaxSheets);
        QVERIFY(Workbook::hasHiddenParts(read));
        QCOMPARE(Workbook::write(read), stored);
    }

    void newSheetNamesAreFree_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::newRow("one sheet") << QStringList{"Sheet1"} << "Sheet2";
        QTest::newRow("renamed") << QStringList{"Budget", "Costs"} << "Sheet3";
        QTest::newRow("taken, in another case") << QStringList{"Sheet1", "sheet3"} << "Sheet4";
    }
    void newSheetNamesAreFree()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QCOMPARE(Workbook::newSheetName(names), name);
    }

    // A document another client wrote: whatever this program does not show comes back from a
    // write exactly as it was read, beside the program's own cells.
    void whatIsNotShownIsWrittenBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("a plain workbook")
            << QByteArray(R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"1"}}}]})j") << false;
        QTest::newRow("a second sheet") << QByteArray(
            R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"1"}}},{"name":"Q2","cells":{"C3":{"v":"=1+1"}}}]})j")
                                        << false;
        QTest::newRow("a second sheet with a key of its own") << QByteArray(
            R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"1"}}},{"name":"Q2","cells":{"C3":{"v":"=1+1"}},"tab":"red"}]})j")
                                                              << true;
        QTest::newRow("cells beyond A1:Z50") << QByteArray(
            R"j({"sheets":[{"name":"Sheet1","cells":{"AA1":{"v":"aa"},"A60":{"v":"60"},"B2":{"v":"b"}}}]})j")
                                             << true;
        QTest::newRow("other keys on a cell") << QByteArray(
            R"j({"sheets":[{"name":"Sheet1","cells":{"B2":{"v":"b","note":"checked","format":"fancy"}}}]})j")
                                              << true;
        QTest::newRow("keys on the sheet and at the top level")
            << QByteArray(R"j({"version":3,"sheets":[{"name":"Budget","cells":{},"frozen":{"rows":1}}]})j") << true;
        QTest::newRow("a cell that is not an object")
            << QByteArray(R"j({"sheets":[{"name":"Sheet1","cells":{"C1":"bare"}}]})j") << true;
    }
    void whatIsNotShownIsWrittenBackUnchanged()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, hidden);
        const QJsonObject stored = QJsonDocument::fromJson(content).object();
        Workbook::Book book = Workbook::read(stored);
        QCOMPARE(Workbook::hasHiddenParts(book), hidden);
        QCOMPARE(Workbook::write(book), stored);

        // An edit of a shown cell changes that cell's "v" and nothing else.
        book.sheets.first().cells.insert(QStringLiteral("B2"), QStringLiteral("edited"));
        const QJsonObject written = Workbook::write(book);
        QJsonObject expected = stored;
        QJsonArray sheets = expected.value(QStringLiteral("sheets")).toArray();
        QJsonObject sheet = sheets.at(0).toObject();
        QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
        QJsonObject b2 = cells.value(QStringLiteral("B2")).toObject();
        b2.insert(QStringLiteral("v"), QStringLiteral("edited"));
        cells.insert(QStringLiteral("B2"), b2);
        sheet.insert(QStringLiteral("cells"), cells);
        sheets.replace(0, sheet);
        expected.insert(QStringLiteral("sheets"), sheets);
        QCOMPARE(written, expected);
    }

    void formatsStylesAndWidthsRoundTrip()
    {
        Workbook::Data data;
        data.name = QStringLiteral("Sheet1");
        data.cells.insert(QStringLiteral("A1"), QStringLiteral("0.5"));
        data.formats.insert(QStringLiteral("A1"), QStringLiteral("percent"));
        CellStyle style;
        style.bold = true;
        style.underline = true;
        style.fill = 0xFFF38A;
        style.color = 0x0000FF;
        data.styles.insert(QStringLiteral("A1"), style);
        CellStyle italic;
        italic.italic = true;
        data.styles.insert(QStringLiteral("C3"), italic); // styled, with no text
        data.widths.insert(1, 140);
        const QJsonObject written = Workbook::write(Workbook::Book{{data}, {}});
        QCOMPARE(written, parse(R"j({"sheets":[{"name":"Sheet1","columnWidths":{"B":140},"cells":{
                     "A1":{"v":"0.5","format":"percent","bold":true,"underline":true,"fill":"#FFF38A","color":"#0000FF"},
                     "C3":{"italic":true}}}]})j"));
        const Workbook::Book book = Workbook::read(written);
        const Workbook::Data &read = book.sheets.first();
        QCOMPARE(read.cells.value(QStringLiteral("A1")), QStringLiteral("0.5"));
        QCOMPARE(read.formats, data.formats);
        QCOMPARE(read.styles, data.styles);
        QCOMPARE(read.widths, data.widths);
        QVERIFY(read.extras.isEmpty());
        QVERIFY(!Workbook::hasHiddenParts(book));
    }

    // Values of this program's keys that it cannot read are another client's, and stay.
    void unreadableOwnKeysStayAsTheyWere()
    {
        const QJsonObject stored = parse(
            R"j({"sheets":[{"name":"Sheet1","columnWidths":{"AA":10},"cells":{"A1":{"v":"1","bold":"yes","fill":"red","format":"scientific"}}}]})j");
        const Workbook::Book book = Workbook::read(stored);
        const Workbook::Data &data = book.sheets.first();
        QVERIFY(data.styles.isEmpty());
        QVERIFY(data.formats.isEmpty());
        QVERIFY(data.widths.isEmpty());
        QCOMPARE(Workbook::write(book), stored);
    }

    void writtenCellsReadBack()
    {
        Cells cells;
        QRandomGenerator random(15);
        for (int i = 0; i < 200; ++i)
            cells.insert(cellKey(int(random.bounded(Geometry::kRows)), int(random.bounded(Geometry::kColumns))),
                         QStringLiteral("=C6&\"\u00e9%1\"").arg(i));
        QCOMPARE(Workbook::read(Workbook::write(cells)).sheets.first().cells, cells);
    }
};

QTEST_APPLESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
