// A workbook of several sheets through the model: formulas that read other sheets, recomputed
// when those change; adding, renaming, deleting and moving sheets, each one step of the history
// that rewrites the formulas naming the sheet; cells moved on one sheet followed by the formulas
// of the others; and all of it stored in the workbook's list of sheets.
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Sheets by name with their cells, in order.
using Sheets = QList<std::pair<QString, QHash<QString, QString>>>;

QJsonObject content(const Sheets &sheets)
{
    Workbook::Book book;
    for (const auto &[name, cells] : sheets) {
        Workbook::Data sheet;
        sheet.name = name;
        sheet.cells = cells;
        book.sheets.append(sheet);
    }
    return Workbook::write(book);
}

// The three sheets most tests start from: figures on "Data", a budget with a space in its name,
// and a summary reading both.
const Sheets kBook{
    {QStringLiteral("Summary"),
     {{"A1", "=SUM(Data!A1:A3)"},
      {"A2", "='Q1 budget'!B2*2"},
      {"A3", "=data!A2+A1"},
      {"A4", "=Nope!A1"},
      {"A5", "=SUM(Nope!A1:A2)"},
      {"A6", "=Data!C1"},
      {"A7", "='Q1 budget'!A1"}}},
    {QStringLiteral("Data"), {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=A1+Summary!A1"}, {"C1", "=Summary!A6"}}},
    {QStringLiteral("Q1 budget"), {{"A1", "Rent"}, {"B2", "=Data!A3*10"}}},
};

// The shown texts of a sheet's cells, by key.
QString shown(const SheetModel &model, int sheet, const char *key)
{
    const QString k = QLatin1String(key);
    return model.shownOn(sheet, k.mid(1).toInt() - 1, k.front().unicode() - u'A');
}

// The sheets of the stored workbook, by name with their cells' raw texts.
Sheets stored(const SheetModel &model)
{
    Sheets sheets;
    for (const Workbook::Data &sheet : Workbook::read(model.workbook()).sheets)
        sheets.append({sheet.name, sheet.cells});
    return sheets;
}
} // namespace

class TestSheets : public QObject {
    Q_OBJECT

private slots:
    void formulasReadOtherSheets_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("a range of another sheet") << 0 << "A1"
                                                  << "6";
        QTest::newRow("a quoted name") << 0 << "A2"
                                       << "60";
        QTest::newRow("a name in another case, and a cell of its own") << 0 << "A3"
                                                                       << "8";
        QTest::newRow("a sheet that does not exist") << 0 << "A4"
                                                     << "#REF!";
        QTest::newRow("a range on one that does not exist") << 0 << "A5"
                                                            << "#REF!";
        QTest::newRow("a cycle through two sheets reads 0") << 0 << "A6"
                                                            << "0";
        QTest::newRow("text") << 0 << "A7"
                              << "Rent";
        QTest::newRow("an unqualified reference reads its own sheet") << 1 << "B1"
                                                                      << "7";
    }
    void formulasReadOtherSheets()
    {
        QFETCH(int, sheet);
        QFETCH(QString, key);
        QFETCH(QString, text);
        SheetModel model;
        model.open(content(kBook));
        QCOMPARE(model.sheetNames(), (QStringList{"Summary", "Data", "Q1 budget"}));
        QCOMPARE(model.currentSheet(), 0);
        QCOMPARE(shown(model, sheet, qPrintable(key)), text);
    }

    void anEditReachesFormulasOnOtherSheets()
    {
        SheetModel model;
        model.open(content(kBook));
        model.setCurrentSheet(1);
        QCOMPARE(model.shown(0, 1), QStringLiteral("7")); // Data!B1, the current sheet's
        QSignalSpy shownChanged(&model, &SheetModel::shownChanged);
        model.editCell(2, 0, QStringLiteral("30")); // Data!A3
        QCOMPARE(shown(model, 0, "A1"), QStringLiteral("33"));
        QCOMPARE(shown(model, 0, "A2"), QStringLiteral("600"));
        QCOMPARE(shown(model, 2, "B2"), QStringLiteral("300"));
        QCOMPARE(model.shown(0, 1), QStringLiteral("34"));
        // The whole workbook's changed positions, the view told only of its own sheet's.
        QVERIFY(model.changedPositions().contains(0 * SheetModel::kCells + 0));
        QVERIFY(model.changedPositions().contains(2 * SheetModel::kCells + 1 * Geometry::kColumns + 1));
        QCOMPARE(shownChanged.size(), 1);
        QCOMPARE(shownChanged.first().first().value<QList<int>>(), (QList<int>{1, 2 * Geometry::kColumns}));

        // Undone from another sheet, the edit's sheet is shown again.
        model.setCurrentSheet(0);
        QVERIFY(model.undo());
        QCOMPARE(model.currentSheet(), 1);
        QCOMPARE(shown(model, 0, "A1"), QStringLiteral("6"));
    }

    void sheetsAreAddedRenamedMovedAndDeletedAsSteps()
    {
        SheetModel model;
        model.open(content(kBook));
        QSignalSpy sheetsChanged(&model, &SheetModel::sheetsChanged);
        QList<Sheets> states{stored(model)};
        QList<QList<QString>> shownA{{shown(model, 0, "A1"), shown(model, 0, "A2"), shown(model, 0, "A7")}};

        model.addSheet();
        QCOMPARE(model.sheetNames(), (QStringList{"Summary", "Data", "Q1 budget", "Sheet4"}));
        QCOMPARE(model.currentSheet(), 3);
        states << stored(model);

        QVERIFY(model.renameSheet(1, QStringLiteral(" Figures ")));
        QCOMPARE(model.sheetNames().at(1), QStringLiteral("Figures"));
        QCOMPARE(model.sheetCount(), 4);
        QCOMPARE(stored(model).at(0).second.value("A1"), QStringLiteral("=SUM(Figures!A1:A3)"));
        QCOMPARE(stored(model).at(0).second.value("A3"), QStringLiteral("=Figures!A2+A1"));
        QCOMPARE(stored(model).at(2).second.value("B2"), QStringLiteral("=Figures!A3*10"));
        QCOMPARE(shown(model, 0, "A1"), QStringLiteral("6"));
        states << stored(model);

        QVERIFY(model.renameSheet(2, QStringLiteral("Year's end")));
        QCOMPARE(stored(model).at(0).second.value("A2"), QStringLiteral("='Year''s end'!B2*2"));
        QCOMPARE(shown(model, 0, "A2"), QStringLiteral("60"));
        states << stored(model);

        model.moveSheet(0, 3);
        QCOMPARE(model.sheetNames(), (QStringList{"Figures", "Year's end", "Sheet4", "Summary"}));
        QCOMPARE(shown(model, 3, "A1"), QStringLiteral("6"));
        states << stored(model);

        QVERIFY(model.removeSheet(0));
        QCOMPARE(model.sheetNames(), (QStringList{"Year's end", "Sheet4", "Summary"}));
        QCOMPARE(stored(model).at(2).second.value("A1"), QStringLiteral("=SUM(#REF!)"));
        QCOMPARE(shown(model, 2, "A1"), QStringLiteral("#REF!"));
        QCOMPARE(shown(model, 0, "B2"), QStringLiteral("#REF!"));
        QCOMPARE(shown(model, 2, "A7"), QStringLiteral("Rent"));
        states << stored(model);
        QCOMPARE(model.undoStack().size(), 5);
        QVERIFY(sheetsChanged.size() >= 5);

        // Every step undone returns the workbook, and redone takes it forward again.
        for (qsizetype i = states.size() - 2; i >= 0; --i) {
            QVERIFY(model.undo());
            QCOMPARE(stored(model), states[i]);
        }
        QCOMPARE(model.sheetNames(), (QStringList{"Summary", "Data", "Q1 budget"}));
        QCOMPARE((QList<QString>{shown(model, 0, "A1"), shown(model, 0, "A2"), shown(model, 0, "A7")}), shownA[0]);
        for (qsizetype i = 1; i < states.size(); ++i) {
            QVERIFY(model.redo());
            QCOMPARE(stored(model), states[i]);
        }
    }

    void theLastSheetStaysAndNamesMustBeUsable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("problem");
        QTest::newRow("free") << "Q2" << int(SheetModel::NameProblem::None);
        QTest::newRow("its own, in another case") << "DATA" << int(SheetModel::NameProblem::None);
        QTest::newRow("another sheet's, in another case") << "summary" << int(SheetModel::NameProblem::Taken);
        QTest::newRow("spaces only") << "  " << int(SheetModel::NameProblem::Empty);
        QTest::newRow("a double quote") << "Q\"2" << int(SheetModel::NameProblem::BadCharacter);
        QTest::newRow("a line break") << "Q\n2" << int(SheetModel::NameProblem::BadCharacter);
    }
    void theLastSheetStaysAndNamesMustBeUsable()
    {
        QFETCH(QString, name);
        QFETCH(int, problem);
        SheetModel model;
        model.open(content(kBook));
        const bool usable = problem == int(SheetModel::NameProblem::None);
        QCOMPARE(int(model.nameProblem(1, name)), problem);
        QCOMPARE(model.renameSheet(1, name), usable);
        QCOMPARE(model.undoStack().size(), usable && name != QLatin1String("Data") ? 1 : 0);

        QVERIFY(model.removeSheet(0));
        QVERIFY(model.removeSheet(0));
        QVERIFY(!model.removeSheet(0));
        QCOMPARE(model.sheetCount(), 1);
    }

    // Rows inserted or deleted and cells cut and pasted on one sheet: the formulas of the others
    // that read it follow its cells, and their own references stay.
    void cellsMovedOnOneSheetAreFollowedFromTheOthers()
    {
        SheetModel model;
        model.open(content({{QStringLiteral("Summary"),
                             {{"A1", "=Data!A2+A2"}, {"A2", "5"}, {"B1", "=SUM(Data!A1:A3)"}}},
                            {QStringLiteral("Data"), {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=Summary!A2"}}}}));
        model.setCurrentSheet(1);
        QVERIFY(model.insertLines(Rearrange::Axis::Rows, 0, 1));
        QCOMPARE(stored(model).at(0).second.value("A1"), QStringLiteral("=Data!A3+A2"));
        QCOMPARE(stored(model).at(0).second.value("B1"), QStringLiteral("=SUM(Data!A2:A4)"));
        QCOMPARE(stored(model).at(1).second.value("B2"), QStringLiteral("=Summary!A2"));
        QCOMPARE(shown(model, 0, "A1"), QStringLiteral("7"));

        model.moveCells(QRect(0, 1, 1, 3), 0, 3); // Data!A2:A4 to D1:D3
        QCOMPARE(stored(model).at(0).second.value("A1"), QStringLiteral("=Data!D2+A2"));
        QCOMPARE(stored(model).at(0).second.value("B1"), QStringLiteral("=SUM(Data!D1:D3)"));
        QCOMPARE(shown(model, 0, "B1"), QStringLiteral("6"));

        model.removeLines(Rearrange::Axis::Columns, 3, 1);
        QCOMPARE(stored(model).at(0).second.value("A1"), QStringLiteral("=#REF!+A2"));
        QCOMPARE(shown(model, 0, "A1"), QStringLiteral("#REF!"));
        QCOMPARE(model.undoStack().size(), 3);
    }

    void allSheetsAreStoredInOrderAndOneIsStoredAsBefore()
    {
        SheetModel model;
        model.open(Workbook::write(SheetModel::Map{{"A1", "1"}}));
        const QJsonObject oneSheet = model.workbook();
        QCOMPARE(oneSheet,
                 QJsonDocument::fromJson(R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"1"}}}]})j").object());
        QVERIFY(!model.hasHiddenParts());

        model.addSheet();
        model.editCell(1, 1, QStringLiteral("=Sheet1!A1*3"));
        model.setFormat(1, 1, QStringLiteral("percent"));
        model.setCurrentSheet(0);
        QCOMPARE(model.raw(0, 0), QStringLiteral("1"));
        const QJsonObject two = model.workbook();
        QCOMPARE(two,
                 QJsonDocument::fromJson(R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"1"}}},
            {"name":"Sheet2","cells":{"B2":{"v":"=Sheet1!A1*3","format":"percent"}}}]})j")
                     .object());

        SheetModel reopened;
        reopened.open(two);
        QCOMPARE(reopened.sheetCount(), 2);
        QCOMPARE(shown(reopened, 1, "B2"), QStringLiteral("300%"));
        QCOMPARE(reopened.workbook(), two);
        QVERIFY(!reopened.hasUnsavedChanges());
    }

    // Sheets past the most a workbook shows are kept as they were and written back; none is added
    // beyond that many, since it could not be shown again.
    void sheetsPastTheMostShownAreKeptAndNoneAdded()
    {
        Sheets many;
        for (int i = 1; i <= Workbook::kMaxSheets + 2; ++i)
            many.append({QStringLiteral("S%1").arg(i), {{"A1", QString::number(i)}}});
        many.first().second.insert("B1", QStringLiteral("=S%1!A1").arg(Workbook::kMaxSheets + 1));
        const QJsonObject stored = content(many);
        SheetModel model;
        model.open(stored);
        QCOMPARE(model.sheetCount(), Workbook::kMaxSheets);
        QCOMPARE(model.raw(0, 1), QStringLiteral("=S%1!A1").arg(Workbook::kMaxSheets + 1));
        QCOMPARE(model.shown(0, 1), QStringLiteral("#REF!"));
        QVERIFY(!model.addSheet());
        QVERIFY(model.undoStack().isEmpty());
        model.editCell(0, 2, QStringLiteral("x"));
        const QJsonArray sheets = model.workbook().value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), Workbook::kMaxSheets + 2);
        QCOMPARE(sheets.last(), stored.value(QStringLiteral("sheets")).toArray().last());
    }
};

QTEST_APPLESS_MAIN(TestSheets)
#include "tst_sheets.moc"
