// The sheet model on its own, with no window: what each change does to the maps and the history,
// which signal announces it, unsaved changes against what was opened or saved, and the recompute
// pass with number formats.
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

class TestSheetModel : public QObject {
    Q_OBJECT

    using Map = SheetModel::Map;

    static QJsonObject content(const Map &cells) { return Workbook::write(cells); }

private slots:
    void editsTakeASnapshotOnlyWhenTheTextIsNew()
    {
        SheetModel model;
        QSignalSpy changed(&model, &SheetModel::changed);
        model.editCell(0, 0, QStringLiteral("1"));
        model.editCell(0, 0, QStringLiteral("1"));
        QCOMPARE(model.undoStack().size(), 1);
        QCOMPARE(changed.size(), 2); // a retyped text is still announced
        model.editCell(0, 0, QString());
        QVERIFY(!model.cells().contains(QStringLiteral("A1")));
        QCOMPARE(model.undoStack().size(), 2);
    }

    void commandsAreOneStepEach_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("quick function, same text") << 0;
        QTest::newRow("format") << 1;
        QTest::newRow("record alone") << 2;
    }
    void commandsAreOneStepEach()
    {
        QFETCH(int, command);
        SheetModel model;
        model.open(content({{QStringLiteral("B2"), QStringLiteral("=SUM(A1:A1)")}}));
        if (command == 0)
            model.writeCell(1, 1, QStringLiteral("=SUM(A1:A1)"));
        else if (command == 1)
            model.setFormat(1, 1, QStringLiteral("percent"));
        else
            model.record();
        QCOMPARE(model.undoStack().size(), 1);
        QVERIFY(model.redoStack().isEmpty());
    }

    void undoAndRedoReplaceTheSheetAndMoveSnapshots()
    {
        SheetModel model;
        model.editCell(0, 0, QStringLiteral("a"));
        model.setFormat(0, 0, QStringLiteral("comma"));
        QSignalSpy replaced(&model, &SheetModel::replaced);
        QVERIFY(model.undo());
        QVERIFY(model.formats().isEmpty());
        QCOMPARE(model.cells().value(QStringLiteral("A1")), QStringLiteral("a"));
        QVERIFY(model.undo());
        QVERIFY(model.cells().isEmpty());
        QVERIFY(!model.undo());
        QCOMPARE(replaced.size(), 2);
        QVERIFY(model.redo());
        QVERIFY(model.redo());
        QVERIFY(!model.redo());
        QCOMPARE(model.formats().value(QStringLiteral("A1")), QStringLiteral("comma"));
        QCOMPARE(model.undoStack().size(), 2);
    }

    void historyKeepsTheNewestSnapshots()
    {
        SheetModel model;
        for (int i = 0; i <= SheetModel::kMaxSnapshots + 4; ++i)
            model.editCell(0, 0, QString::number(i));
        QCOMPARE(model.undoStack().size(), SheetModel::kMaxSnapshots);
        // The oldest left is the sheet before edit 5: A1 held "4".
        QCOMPARE(model.undoStack().first().first.value(QStringLiteral("A1")), QStringLiteral("4"));
    }

    void unsavedChangesFollowOpenAndSave()
    {
        SheetModel model;
        model.setFormat(0, 0, QStringLiteral("percent"));
        model.open(content({{QStringLiteral("A1"), QStringLiteral("0.5")}}));
        QVERIFY(!model.hasUnsavedChanges());
        QVERIFY(model.undoStack().isEmpty());
        QCOMPARE(model.formats().value(QStringLiteral("A1")), QStringLiteral("percent")); // not part of a document

        model.editCell(1, 0, QStringLiteral("x"));
        QVERIFY(model.hasUnsavedChanges());
        const Map sent = model.cells();
        model.editCell(2, 0, QStringLiteral("typed while saving"));
        model.markSaved(sent);
        QVERIFY(model.hasUnsavedChanges()); // the later edit was not in what was stored
        model.editCell(2, 0, QString());
        QVERIFY(!model.hasUnsavedChanges()); // an emptied cell and an absent one are the same
    }

    void csvImportIsOneStepAndReplacesTheSheet()
    {
        SheetModel model;
        model.editCell(0, 2, QStringLiteral("kept"));
        QBuffer file;
        file.setData("a, b\n\n,\"q,1\"\n");
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QSignalSpy replaced(&model, &SheetModel::replaced);
        QCOMPARE(model.importCsv(file), 2);
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(model.undoStack().size(), 2);
        QCOMPARE(model.cells(),
                 (Map{{QStringLiteral("A1"), QStringLiteral("a")},
                      {QStringLiteral("B1"), QStringLiteral("b")},
                      {QStringLiteral("B2"), QStringLiteral("q,1")},
                      {QStringLiteral("C1"), QStringLiteral("kept")}}));
    }

    void recomputeGivesEveryPositionItsShownText()
    {
        SheetModel model;
        model.open(content({{QStringLiteral("A1"), QStringLiteral("0.25")},
                            {QStringLiteral("B1"), QStringLiteral("=A1*2")},
                            {QStringLiteral("Z50"), QStringLiteral("=B1&\"!\"")}}));
        model.setFormat(0, 1, QStringLiteral("percent"));
        model.recompute();
        QCOMPARE(model.shown(0, 0), QStringLiteral("0.25"));
        QCOMPARE(model.shown(0, 1), QStringLiteral("50%"));
        QCOMPARE(model.shownRaw(0, 1), QStringLiteral("=A1*2"));
        QCOMPARE(model.shown(Geometry::kRows - 1, Geometry::kColumns - 1), QStringLiteral("0.5!"));
        QVERIFY(model.shown(1, 0).isEmpty());
        // Tools read values without formats.
        QCOMPARE(model.valueText(0, 1), QStringLiteral("0.5"));
        QCOMPARE(model.columnNumbers(1), (QList<std::pair<int, double>>{{0, 0.5}}));
    }
};

QTEST_APPLESS_MAIN(TestSheetModel)
#include "tst_sheetmodel.moc"
