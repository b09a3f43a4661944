// Workbooks of several sheets and files of other spreadsheets through the real window and the
// real service: three sheets built with formulas between them, renamed, saved, reopened on
// another window and read by another client as plain JSON; an .xlsx and an .ods file made by
// another program opened as new workbooks; copies saved as .xlsx, .ods and .csv read back.
#include "tests/cloud/cloudfixture.h"

#include "files/sheetfiles.h"
#include "sheet/sheettabs.h"

#include <QJsonArray>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

// One real server runs for the whole class, and every data row gets a fresh account on it. The
// tests seed documents first and then open a window, which shows the seeded one, and drive it by
// typing, shortcuts and buttons. Results are compared from several sides: what the window shows,
// the JSON the service holds and the files written to disk. Saving and opening go through the
// event loop, so the tests wait for the status text before they look any further.
class TestSheetsAndFiles : public QObject {
    Q_OBJECT

    Suite suite;
    // A second name for the process inside suite; suite is declared first because members are
    // initialised in that order.
    ServerProcess &server = suite.server;
    QTemporaryDir files;

    static QStringList tabTexts(const MainWindow &w)
    {
        // The labels come from the tab bar and not from the model, so a rename that never reached
        // the screen would show up.
        const QTabBar *bar = w.findChild<SheetTabs *>()->bar();
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i)
            texts << bar->tabText(i);
        return texts;
    }

    // Three sheets typed into the window: figures, a summary of them and a report of both.
    static void buildThreeSheets(MainWindow &w)
    {
        // The arguments are row and column from zero, so these two fill A1 and A2. The sums run 10
        // + 32 = 42 on the second sheet and 42 * 2 + 10 = 94 on the third.
        type(w, 0, 0, QStringLiteral("10"));
        type(w, 1, 0, QStringLiteral("32"));
        button(w, QStringLiteral("Add sheet"))->click();
        // A new sheet becomes the current one, so the text goes into its A1.
        type(w, 0, 0, QStringLiteral("=SUM(Sheet1!A1:A2)"));
        button(w, QStringLiteral("Add sheet"))->click();
        // The lower-case "sheet1" is deliberate: sheet names in formulas match whatever their
        // case.
        type(w, 0, 0, QStringLiteral("=Sheet2!A1*2+sheet1!A1"));
        // The renames come after the formulas, which must then follow them: "sheet1!A1" turns into
        // "'Q1 figures'!A1", quoted because of the space, while Summary needs no quotes.
        model(w).renameSheet(0, QStringLiteral("Q1 figures"));
        model(w).renameSheet(1, QStringLiteral("Summary"));
    }

    // Opens a file through "Open file…" as a user does, answering its dialog with path.
    static void openFile(MainWindow &w, const QString &path)
    {
        QObject answer;
        // The answer has to be arranged before the keys are pressed, since the dialog opens while
        // the shortcut is being handled.
        answerFileDialog(&answer, path);
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    }

private slots:
    void initTestCase() { QVERIFY2(suite.start(), qPrintable(server.errorString())); }
    // The fresh account keeps documents of earlier rows out of the list; a later test relies on
    // finding exactly one.
    void init() { QVERIFY(suite.freshAccount(QStringLiteral("sheets"))); }

    void threeSheetsAreSavedReopenedAndReadByAnotherClient()
    {
        const QString id = seedDocument(server, QStringLiteral("Year"), {});
        {
            // The inner block destroys this window before the stored JSON is read and the second
            // window opens, so nothing checked later can come from its memory.
            auto w = openedWindow();
            QCOMPARE(docId(*w), id);
            buildThreeSheets(*w);
            QCOMPARE(tabTexts(*w), (QStringList{"Q1 figures", "Summary", "Sheet3"}));
            QCOMPARE(shown(*w, 0, 0), QStringLiteral("94"));
            w->save();
            // The save ends only when the service has answered, so the window has to live until
            // this status appears. The two leading spaces are part of the text.
            QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        }

        // Another client reads the stored JSON as the workbook format lays it out.
        const QJsonArray sheets = storedContent(server, id).value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 3);
        const QList<std::tuple<QString, QString, QString>> expected{
            {"Q1 figures", "A2", "32"},
            {"Summary", "A1", "=SUM('Q1 figures'!A1:A2)"},
            {"Sheet3", "A1", "=Summary!A1*2+'Q1 figures'!A1"},
        };
        for (int i = 0; i < 3; ++i) {
            const QJsonObject sheet = sheets.at(i).toObject();
            const auto &[name, key, raw] = expected.at(i);
            QCOMPARE(sheet.value(QStringLiteral("name")).toString(), name);
            // "v" holds what was typed, as a string: "32" and not the number 32, and a formula
            // instead of its result.
            QCOMPARE(sheet.value(QStringLiteral("cells")).toObject().value(key).toObject().value(QStringLiteral("v")),
                     QJsonValue(raw));
        }

        auto again = openedWindow();
        QCOMPARE(docId(*again), id);
        QCOMPARE(tabTexts(*again), (QStringList{"Q1 figures", "Summary", "Sheet3"}));
        // The workbook opens on its first sheet although the third was current when it was saved.
        QCOMPARE(model(*again).currentSheet(), 0);
        QCOMPARE(shown(*again, 1, 0), QStringLiteral("32"));
        // Two steps of Ctrl+PageDown lead from sheet 0 to sheet 2, where A1 is 94.
        QTest::keyClick(grid(*again), Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(grid(*again), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(shown(*again, 0, 0), QStringLiteral("94"));
        // Edits after the reopen still reach the other sheets.
        again->findChild<SheetTabs *>()->bar()->setCurrentIndex(0);
        type(*again, 0, 0, QStringLiteral("1"));
        // With A1 at 1 the summary is 1 + 32 = 33 and the report 33 * 2 + 1 = 67. shownOn() reads
        // the third sheet while the first is on screen.
        QCOMPARE(model(*again).shownOn(2, 0, 0), QStringLiteral("67"));
        QVERIFY(again->hasUnsavedChanges());
    }

    void filesOfAnotherProgramOpenAsNewWorkbooks_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xlsx") << "workbook.xlsx";
        QTest::newRow("ods") << "workbook.ods";
    }
    void filesOfAnotherProgramOpenAsNewWorkbooks()
    {
        QFETCH(QString, fileName);
        const QString kept = seedDocument(server, QStringLiteral("Kept"),
                                          {{QStringLiteral("A1"), QStringLiteral("k")}});
        auto w = openedWindow();
        QCOMPARE(docId(*w), kept);
        openFile(*w, QStringLiteral(VADIDE_FIXTURES "/") + fileName);
        // Only the start is compared, because the note on left-out cells follows in the same
        // status.
        QTRY_VERIFY(status(*w).startsWith(QStringLiteral("  Opened ") + fileName));
        QVERIFY2(status(*w).contains(QLatin1String("2 cells outside A1:Z50 were left out")), qPrintable(status(*w)));
        QVERIFY(docId(*w) != kept);
        // The list names it once the service has listed it anew.
        QTRY_COMPARE(docCombo(*w)->currentText(), QStringLiteral("workbook"));
        QCOMPARE(tabTexts(*w), (QStringList{"Budget", "Q1 budget", "Far", "Empty"}));
        QCOMPARE(shown(*w, 4, 1), QStringLiteral("1,650"));
        // As the program that made the file computes them.
        QCOMPARE(model(*w).shownOn(1, 0, 0), QStringLiteral("3299"));
        QCOMPARE(model(*w).shownOn(1, 1, 0), QStringLiteral("3300"));
        QCOMPARE(model(*w).shownOn(1, 2, 0), QStringLiteral("99"));
        // Opening a file already stores it as a new document, so nothing is left to save.
        QVERIFY(!w->hasUnsavedChanges());

        // The workbook is on the service as it was opened, and the one open before is untouched.
        const Workbook::Book stored = Workbook::read(storedContent(server, docId(*w)));
        QCOMPARE(stored.sheets.size(), 4);
        // Both rows expect the same text, although .ods files write references in a syntax of
        // their own; reading has to translate them.
        QCOMPARE(stored.sheets.at(1).cells.value(QStringLiteral("A1")), QStringLiteral("=Budget!B5*2"));
        QCOMPARE(storedCells(server, kept).value(QStringLiteral("A1")), QStringLiteral("k"));
    }

    void aFileThatCannotBeOpenedChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("statusStart");
        // The bytes begin with the signature of a zip entry, so the file looks right at first and
        // fails only when its contents are read.
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 not really") << true << "  Couldn't open bad.xlsx: ";
        // Empty bytes mean that the good workbook.ods is used, so the failure can come only from
        // the service.
        QTest::newRow("service down") << QByteArray() << false << "  Couldn't create";
    }
    void aFileThatCannotBeOpenedChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, serviceUp);
        QFETCH(QString, statusStart);
        const QString kept = seedDocument(server, QStringLiteral("Kept"),
                                          {{QStringLiteral("A1"), QStringLiteral("k")}});
        auto w = openedWindow();
        type(*w, 0, 1, QStringLiteral("unsaved"));
        // Whatever its text says, the cell is saved here, which leaves the window with no pending
        // edit when the file is opened.
        w->save();
        QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        QString path = QStringLiteral(VADIDE_FIXTURES "/workbook.ods");
        if (!bytes.isEmpty()) {
            path = files.filePath(QStringLiteral("bad.xlsx"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // The address changes only after the window has loaded and saved, so it is the creation of
        // the new workbook that meets the dead port.
        if (!serviceUp)
            qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        openFile(*w, path);
        QTRY_VERIFY2(status(*w).startsWith(statusStart), qPrintable(status(*w)));
        QCOMPARE(docId(*w), kept);
        QCOMPARE(tabTexts(*w), QStringList{"Sheet1"});
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("k"));
        QCOMPARE(shown(*w, 0, 1), QStringLiteral("unsaved"));
        qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
        // The list is asked of the server directly: a workbook created halfway would appear as a
        // second entry even if the window did not show it.
        const auto docs = ApiClient(server.baseUrl(), Session::token)
                              .get(QStringLiteral("/api/documents?app=sheets"))
                              .json.value(QStringLiteral("documents"))
                              .toArray();
        QCOMPARE(docs.size(), 1);
    }

    void copiesAreSavedAsEachKindAndReadBack_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xlsx") << "copy.xlsx";
        QTest::newRow("ods") << "copy.ods";
        QTest::newRow("csv, the current sheet") << "copy.csv";
        QTest::newRow("no ending: the chosen type's") << "copy";
    }
    void copiesAreSavedAsEachKindAndReadBack()
    {
        QFETCH(QString, fileName);
        seedDocument(server, QStringLiteral("Year"), {});
        auto w = openedWindow();
        buildThreeSheets(*w);
        const QString path = files.filePath(fileName);
        // The directory is shared by all rows. Removing an older file means that what is read back
        // was written by this row; a missing file does no harm.
        QFile::remove(path);
        QObject answer;
        answerFileDialog(&answer, path);
        button(*w, QStringLiteral("Save a copy of this workbook on this computer as .xlsx, .ods or .csv"))->click();
        const bool csv = fileName.endsWith(QLatin1String(".csv"));
        // The dot is looked for in the file name and not in the path, whose directories may
        // contain dots. "copy" is written as "copy.xlsx".
        const QString written = fileName.contains(QLatin1Char('.')) ? path : path + QStringLiteral(".xlsx");
        // Compared without waiting, so the copy must be written by the time click() returns.
        QCOMPARE(status(*w), QStringLiteral("  Saved a copy as ") + QFileInfo(written).fileName());

        const SheetFiles::Read read = SheetFiles::read(written);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // No notes means that reading the copy back left nothing out.
        QCOMPARE(read.notes, QStringList());
        const Workbook::Book back = Workbook::read(read.content);
        // A .csv file holds one sheet of shown values, so A1 is "94" and the formula is gone;
        // comparing with the whole workbook would fail.
        if (csv) {
            // The shown values of the sheet on screen, the third.
            QCOMPARE(back.sheets.size(), 1);
            QCOMPARE(back.sheets.first().cells.value(QStringLiteral("A1")), QStringLiteral("94"));
            return;
        }
        const Workbook::Book here = Workbook::read(model(*w).workbook());
        // The sizes are compared first so that at(i) stays in range below; the cells are compared
        // as typed, formulas included.
        QCOMPARE(back.sheets.size(), here.sheets.size());
        for (int i = 0; i < here.sheets.size(); ++i) {
            QCOMPARE(back.sheets.at(i).name, here.sheets.at(i).name);
            QCOMPARE(back.sheets.at(i).cells, here.sheets.at(i).cells);
        }
    }
};

QTEST_MAIN(TestSheetsAndFiles)
#include "tst_sheetsandfiles.moc"
