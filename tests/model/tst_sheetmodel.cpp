// The sheet model on its own, with no window: what each change does to the workbook and the
// history, which signal announces it, unsaved changes against what was opened or saved, styles and
// widths, and the recompute pass with number formats, the kinds of shown values, and the
// rectangles that clear and paste write.
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

// Drives a fresh SheetModel in each test, so no state passes from one to the next. A test changes
// the sheet through the model's own calls, then checks the workbook, the sizes of the undo and
// redo stacks and the signals caught by QSignalSpy. Qt Test runs the private slots as tests and
// feeds a slot from the one of the same name ending in _data, once per row. Calls take a
// zero-based row and then a column, while QRect and QPoint put the column first: QRect(1, 0, 1, 1)
// is B1, but style(0, 1) reads it.
class TestSheetModel : public QObject {
    Q_OBJECT

    using Map = SheetModel::Map;

    // Builds the workbook object that open and restore take from cell texts alone, so a sheet made
    // this way starts with no formats, styles or widths from the test.
    static QJsonObject content(const Map &cells) { return Workbook::write(cells); }

private slots:
    // Separates two effects of editCell: the signal goes out for every call here, the history step
    // only when the text differs. Emptying a cell removes its key from the map instead of storing
    // an empty text.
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

    // The numbers select the branch in the if chain of the test below, so the two must be changed
    // together.
    void commandsAreOneStepEach_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("quick function, same text") << 0;
        QTest::newRow("format") << 1;
        QTest::newRow("bold over two areas") << 2;
        QTest::newRow("fill") << 3;
        QTest::newRow("colour scale fills") << 4;
    }
    void commandsAreOneStepEach()
    {
        QFETCH(int, command);
        SheetModel model;
        // Opening leaves the history empty, so the single step counted later belongs to the
        // command alone.
        model.open(content({{QStringLiteral("B2"), QStringLiteral("=SUM(A1:A1)")}}));
        const QJsonObject before = model.workbook();
        // The areas are A1:B2 and the separate cell F6; a command over both must still be undone
        // by one call.
        const QList<QRect> areas{QRect(0, 0, 2, 2), QRect(5, 5, 1, 1)};
        // B2 already holds this text. Unlike editCell, writeCell takes a step even so, and the
        // model then counts as changed although the workbook reads the same.
        if (command == 0)
            model.writeCell(1, 1, QStringLiteral("=SUM(A1:A1)"));
        else if (command == 1)
            model.setFormat(1, 1, QStringLiteral("percent"));
        else if (command == 2)
            model.toggleBold(areas);
        else if (command == 3)
            model.setFill(areas, 0xFFF38A);
        else
            model.setFills({{QStringLiteral("A1"), 0x112233}, {QStringLiteral("A2"), 0x445566}});
        QCOMPARE(model.undoStack().size(), 1);
        QVERIFY(model.redoStack().isEmpty());
        QVERIFY(model.hasUnsavedChanges());
        QVERIFY(model.undo());
        // Comparing whole workbooks also catches a style or format that undo left behind, which a
        // check of single cells could miss.
        QCOMPARE(model.workbook(), before);
        QVERIFY(!model.hasUnsavedChanges());
    }

    // A toggle looks at the first cell of the first area and gives the opposite of its state to
    // the whole selection, so mixed selections end up uniform.
    void stylesApplyToEverySelectedCellAndToggleByTheFirst()
    {
        SheetModel model;
        model.toggleBold({QRect(1, 1, 1, 1)});
        QSignalSpy shown(&model, &SheetModel::shownChanged);
        // B2 is bold, so a toggle that starts there makes the whole selection plain.
        model.toggleBold({QRect(1, 1, 2, 2)});
        // A cell whose style has gone back to plain must leave the map; an entry with nothing set
        // would fail here.
        QVERIFY(model.styles().isEmpty());
        // C3 comes first and is plain by now, so both cells turn bold. C2 lies between them but in
        // neither area, and must stay plain: the areas are not joined into one rectangle.
        model.toggleBold({QRect(2, 2, 1, 1), QRect(1, 1, 1, 1)});
        QVERIFY(model.style(2, 2).bold && model.style(1, 1).bold);
        QVERIFY(!model.style(1, 2).bold);
        model.toggleItalic({QRect(1, 1, 1, 1)});
        model.toggleUnderline({QRect(1, 1, 1, 1)});
        model.setFontColor({QRect(1, 1, 1, 1)}, 0xC62F22);
        const CellStyle b2 = model.style(1, 1);
        QVERIFY(b2.bold && b2.italic && b2.underline);
        QCOMPARE(b2.color, std::optional<quint32>(0xC62F22));
        QCOMPARE(b2.fill, std::nullopt);
        // Each change tells the view which positions look different now.
        QVERIFY(!shown.isEmpty());
        // A position is one number, row times kColumns plus column, so B2 is 1 * kColumns + 1. The
        // last signal caught at this point comes from setFontColor.
        QVERIFY(shown.last().first().value<QList<int>>().contains(1 * Geometry::kColumns + 1));
        // An empty optional takes the colour away, which differs from setting black, a colour of
        // its own.
        model.setFontColor({QRect(1, 1, 1, 1)}, std::nullopt);
        QCOMPARE(model.style(1, 1).color, std::nullopt);
    }

    // A sort moves whole rows of the block: texts, formats and styles. A moved formula reads from
    // cells moved as far, its "$" parts aside, so each row keeps computing from its own row; a range
    // moved off the sheet reads #REF!.
    void sortMovesRowsWithTheirFormulasFormatsAndStyles()
    {
        SheetModel model;
        model.open(content({{QStringLiteral("A1"), QStringLiteral("3")},
                            {QStringLiteral("B1"), QStringLiteral("=A1*2")},
                            {QStringLiteral("C1"), QStringLiteral("=$A$1+A1")},
                            {QStringLiteral("A2"), QStringLiteral("1")},
                            {QStringLiteral("B2"), QStringLiteral("=A2*2")},
                            {QStringLiteral("A3"), QStringLiteral("2")},
                            {QStringLiteral("B3"), QStringLiteral("=SUM(A1:A3)")}}));
        // The format on A1 and the bold on B1 both sit in the first row, which holds the largest
        // key, 3, and so must travel to the third row.
        model.setFormat(0, 0, QStringLiteral("percent"));
        model.toggleBold({QRect(1, 0, 1, 1)});
        const QJsonObject before = model.workbook();
        model.sortRows(model.dataRegion(1, 0), 0, Qt::AscendingOrder, true);
        // The keys 3, 1, 2 put the old rows in the order 2, 3, 1. Old row 1 moves down two, so
        // =A1*2 becomes =A3*2 and =$A$1+A1 becomes =$A$1+A3. Old row 3 moves up one, which would
        // make A1:A3 start above the sheet, hence #REF!.
        QCOMPARE(model.rawArea(QRect(0, 0, 3, 3)),
                 (QList<QStringList>{{"1", "=A1*2", ""}, {"2", "=SUM(#REF!)", ""}, {"3", "=A3*2", "=$A$1+A3"}}));
        QCOMPARE(model.format(2, 0), QStringLiteral("percent"));
        QVERIFY(model.style(2, 1).bold);
        QVERIFY(!model.style(0, 1).bold);
        // B3 now computes from the 3 that moved with it: 3 * 2 is 6.
        QCOMPARE(model.shown(2, 1), QStringLiteral("6"));
        // The format, the bold and the sort are one step each, so the one undo below takes back
        // the whole sort and nothing else.
        QCOMPARE(model.undoStack().size(), 3);
        QVERIFY(model.undo());
        QCOMPARE(model.workbook(), before);
    }

    // Widths set in a row on the same column, as a drag would do, share one step that keeps the
    // width from before the first. Another column starts a new step. The signal is not merged:
    // four calls give four signals.
    void widthsSetOneAfterAnotherMakeOneStep()
    {
        SheetModel model;
        QSignalSpy widths(&model, &SheetModel::columnWidthChanged);
        model.setColumnWidth(2, 120);
        model.setColumnWidth(2, 140);
        model.setColumnWidth(2, 160);
        QCOMPARE(model.undoStack().size(), 1);
        model.setColumnWidth(3, 90);
        QCOMPARE(model.undoStack().size(), 2);
        QCOMPARE(widths.size(), 4);
        QVERIFY(model.undo());
        QVERIFY(model.undo());
        // The first undo takes back column 3 and the second the three widths of column 2 together.
        // 0 is what a column with no width of its own reports; redo then goes straight to the last
        // width, 160, without stopping at 120 or 140.
        QCOMPARE(model.columnWidth(2), 0);
        QVERIFY(model.redo());
        QCOMPARE(model.columnWidth(2), 160);
        QVERIFY(model.hasUnsavedChanges());
    }

    // Undo and redo return false when there is nothing left to move to, and a refused call must
    // not announce a replaced sheet.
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
        // Three calls to undo were made, but the third found an empty history, so just two signals
        // are due.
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
        // The bound is inclusive, so this makes kMaxSteps + 5 edits, each with a new text and
        // therefore a step. The five oldest steps, those of edits 0 to 4, must drop out.
        for (int i = 0; i <= SheetModel::kMaxSteps + 4; ++i)
            model.editCell(0, 0, QString::number(i));
        QCOMPARE(model.undoStack().size(), SheetModel::kMaxSteps);
        // The oldest left is the sheet before edit 5: A1 held "4".
        while (model.undo()) {
        }
        QCOMPARE(model.raw(0, 0), QStringLiteral("4"));
    }

    // History steps hold only what each change replaced, so undo must bring back every earlier
    // state exactly, and redo every later one, whatever mix of changes led there: a key written
    // twice in one step, a rectangle, a whole-sheet replacement, styles, widths, a step that
    // changed nothing.
    void undoAndRedoRetraceEveryState()
    {
        SheetModel model;
        model.open(content({{QStringLiteral("A1"), QStringLiteral("1")},
                            {QStringLiteral("C3"), QStringLiteral("=A1")}}));
        // The fixed seed makes the sequence of changes the same on each run, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        // About a quarter of the draws are empty and the rest come from t0 to t5. So few texts
        // make it likely that a cell is given what it already holds, the case that may take no
        // step.
        const auto text = [&random]() {
            return random.bounded(4) == 0 ? QString() : QStringLiteral("t%1").arg(random.bounded(6));
        };
        // Holds one state more than the history has steps: the opened sheet first, then the sheet
        // after each step taken.
        QList<QJsonObject> states{model.workbook()};
        // The steps taken here must not exceed kMaxSteps, or the oldest would be dropped and the
        // walk back could not reach the first state.
        for (int step = 0; step < 60; ++step) {
            // Positions stay within A1:D4 so that later changes often hit cells that earlier ones
            // wrote.
            const int row = random.bounded(4);
            const int col = random.bounded(4);
            switch (random.bounded(8)) {
            case 0:
                model.setFormat(row, col, random.bounded(2) ? QStringLiteral("percent") : QString());
                break;
            case 1:
                model.pasteTexts(row, col, {{text(), text()}, {text()}});
                break;
            case 2:
                // With row and col both 0 the square covers A1 as well, so one clear names A1
                // twice. Undo must then bring back the text from before the step, not the
                // emptiness left by the first write.
                model.clearCells({QRect(col, row, 2, 2), QRect(0, 0, 1, 1)});
                break;
            case 3: {
                QBuffer file;
                file.setData("1,,x\n");
                file.open(QIODevice::ReadOnly);
                model.importCsv(file);
                break;
            }
            case 4:
                // Unlike open, restore has to keep the history; if it emptied the stack, the count
                // after the loop would no longer match.
                model.restore(content({{QStringLiteral("B2"), text()}, {QStringLiteral("D4"), QStringLiteral("r")}}));
                break;
            case 5:
                if (random.bounded(2))
                    model.toggleBold({QRect(col, row, 2, 1)});
                else
                    model.setColumnWidth(col, 60 + int(random.bounded(3)) * 20);
                break;
            case 6:
                model.writeCell(row, col, text());
                break;
            default:
                model.editCell(row, col, text());
                break;
            }
            // editCell records nothing for a retyped text, and a paste or clear nothing when the
            // sheet stays as it was: only steps the history took are states to come back to.
            if (model.undoStack().size() == states.size())
                states.append(model.workbook());
            else
                states.last() = model.workbook();
        }
        QCOMPARE(model.undoStack().size(), states.size() - 1);
        // The model already stands at the last state, so the walk starts one before it. The index
        // is signed, which lets the loop end at -1.
        for (qsizetype at = states.size() - 2; at >= 0; --at) {
            QVERIFY(model.undo());
            QCOMPARE(model.workbook(), states[at]);
        }
        for (qsizetype at = 1; at < states.size(); ++at) {
            QVERIFY(model.redo());
            QCOMPARE(model.workbook(), states[at]);
        }
    }

    void unsavedChangesFollowOpenSaveAndHistory()
    {
        SheetModel model;
        // The format and the style go in before open on purpose, to show that opening discards
        // them.
        model.setFormat(0, 0, QStringLiteral("percent"));
        model.toggleBold({QRect(0, 0, 1, 1)});
        model.open(content({{QStringLiteral("A1"), QStringLiteral("0.5")}}));
        QVERIFY(!model.hasUnsavedChanges());
        QVERIFY(model.undoStack().isEmpty());
        // Formats and styles belong to their workbook: the one opened has none.
        QVERIFY(model.formats().isEmpty());
        QVERIFY(model.styles().isEmpty());
        // A percent format left over from before would show 50% here.
        QCOMPARE(model.shown(0, 0), QStringLiteral("0.5"));

        model.editCell(1, 0, QStringLiteral("x"));
        QVERIFY(model.hasUnsavedChanges());
        // Identifies the sheet as it is sent off to be stored. Passing it to markSaved later marks
        // that state as stored, whatever was typed in between.
        const quint64 sent = model.state();
        model.editCell(2, 0, QStringLiteral("typed while saving"));
        model.markSaved(sent);
        QVERIFY(model.hasUnsavedChanges()); // the later edit was not in what was stored
        QVERIFY(model.undo());
        QVERIFY(!model.hasUnsavedChanges()); // back to what was stored
        QVERIFY(model.undo());
        QVERIFY(model.hasUnsavedChanges());
        // Redo returns to the same state value that was marked, not merely to equal texts, so the
        // sheet counts as saved again.
        QVERIFY(model.redo());
        QVERIFY(!model.hasUnsavedChanges());
        model.editCell(2, 0, QString()); // an empty cell emptied again changes nothing
        QVERIFY(!model.hasUnsavedChanges());
    }

    void csvImportIsOneStepAndReplacesTheSheet()
    {
        SheetModel model;
        model.editCell(0, 2, QStringLiteral("kept"));
        QBuffer file;
        // Covers a space before a field, a blank line, an empty first field and a comma inside
        // quotes. The blank line takes no row, so the quoted text lands in B2 and the count is 2.
        file.setData("a, b\n\n,\"q,1\"\n");
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QSignalSpy replaced(&model, &SheetModel::replaced);
        QCOMPARE(model.importCsv(file), 2);
        QCOMPARE(replaced.size(), 1);
        // One step is the typed cell and the other the whole import.
        QCOMPARE(model.undoStack().size(), 2);
        // C1 lies outside the imported fields and keeps its text: the import announces a replaced
        // sheet but does not empty it first.
        QCOMPARE(model.cells(),
                 (Map{{QStringLiteral("A1"), QStringLiteral("a")},
                      {QStringLiteral("B1"), QStringLiteral("b")},
                      {QStringLiteral("B2"), QStringLiteral("q,1")},
                      {QStringLiteral("C1"), QStringLiteral("kept")}}));
    }

    void recomputeGivesEveryPositionItsShownText()
    {
        SheetModel model;
        // The chain crosses the sheet: A1 gives 0.25, B1 doubles it to 0.5, and Z50, the last
        // position, joins a text to B1.
        model.open(content({{QStringLiteral("A1"), QStringLiteral("0.25")},
                            {QStringLiteral("B1"), QStringLiteral("=A1*2")},
                            {QStringLiteral("Z50"), QStringLiteral("=B1&\"!\"")}}));
        model.setFormat(0, 1, QStringLiteral("percent"));
        model.recompute();
        QCOMPARE(model.shown(0, 0), QStringLiteral("0.25"));
        QCOMPARE(model.shown(0, 1), QStringLiteral("50%"));
        QCOMPARE(model.shownRaw(0, 1), QStringLiteral("=A1*2"));
        // Z50 reads B1's value, not its shown text, so the percent format on B1 must not turn this
        // into 50%!.
        QCOMPARE(model.shown(Geometry::kRows - 1, Geometry::kColumns - 1), QStringLiteral("0.5!"));
        QVERIFY(model.shown(1, 0).isEmpty());
        // Tools read values without formats.
        QCOMPARE(model.valueText(0, 1), QStringLiteral("0.5"));
        // Each pair is a row and its number without the format; B1 is the only number in column B.
        QCOMPARE(model.columnNumbers(1), (QList<std::pair<int, double>>{{0, 0.5}}));
    }

    // Starting from A1 "a", B1 "=A1", A2 "x", B2 "y" with a format on A1.
    void clearAndPasteWriteRectanglesAsOneStep_data()
    {
        QTest::addColumn<bool>("paste");
        // Where a paste starts, column first; the test hands y over as the row and x as the
        // column.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QList<QStringList>>("texts");
        QTest::addColumn<QList<QRect>>("areas");
        // The complete cells expected afterwards, so a cell missing from the map must be gone from
        // the sheet, not just empty.
        QTest::addColumn<Map>("cells");
        QTest::addColumn<QRect>("written");
        QTest::addColumn<QPoint>("leftOut"); // columns, rows
        const QString a1 = QStringLiteral("A1"), b1 = QStringLiteral("B1"), a2 = QStringLiteral("A2"),
                      b2 = QStringLiteral("B2");
        QTest::newRow("clear a rectangle")
            << false << QPoint() << QList<QStringList>{} << QList<QRect>{QRect(0, 0, 2, 1)}
            << Map{{a2, QStringLiteral("x")}, {b2, QStringLiteral("y")}} << QRect() << QPoint();
        QTest::newRow("clear two areas at once")
            << false << QPoint() << QList<QStringList>{} << QList<QRect>{QRect(0, 0, 1, 1), QRect(1, 1, 1, 1)}
            << Map{{b1, QStringLiteral("=A1")}, {a2, QStringLiteral("x")}} << QRect() << QPoint();
        // The paste starts at A2. Its formula stays =A1*2 without being shifted, unlike in a sort,
        // and the empty second text removes the y in B2.
        QTest::newRow("paste keeps formulas as written; an empty text empties its cell")
            << true << QPoint(0, 1) << QList<QStringList>{{"=A1*2", ""}} << QList<QRect>{}
            << Map{{a1, QStringLiteral("a")}, {b1, QStringLiteral("=A1")}, {a2, QStringLiteral("=A1*2")}}
            << QRect(0, 1, 2, 1) << QPoint();
        // The second row has one text for two columns. The missing one counts as empty and clears
        // B2, so the written area is the full two by two.
        QTest::newRow("short rows are padded to the rectangle")
            << true << QPoint(0, 0) << QList<QStringList>{{"1", "2"}, {"3"}} << QList<QRect>{}
            << Map{{a1, QStringLiteral("1")}, {b1, QStringLiteral("2")}, {a2, QStringLiteral("3")}} << QRect(0, 0, 2, 2)
            << QPoint();
        // Starting at Z49 leaves room for one column and two rows out of three columns and four
        // rows. Only p and s fit, and two columns and two rows are reported as left out.
        QTest::newRow("clipped at the last row and column")
            << true << QPoint(Geometry::kColumns - 1, Geometry::kRows - 2)
            << QList<QStringList>{{"p", "q", "r"}, {"s"}, {"t"}, {"u"}} << QList<QRect>{}
            << Map{{a1, QStringLiteral("a")},
                   {b1, QStringLiteral("=A1")},
                   {a2, QStringLiteral("x")},
                   {b2, QStringLiteral("y")},
                   {QStringLiteral("Z49"), QStringLiteral("p")},
                   {QStringLiteral("Z50"), QStringLiteral("s")}}
            << QRect(Geometry::kColumns - 1, Geometry::kRows - 2, 1, 2) << QPoint(2, 2);
    }
    void clearAndPasteWriteRectanglesAsOneStep()
    {
        QFETCH(bool, paste);
        QFETCH(QPoint, at);
        QFETCH(QList<QStringList>, texts);
        QFETCH(QList<QRect>, areas);
        QFETCH(Map, cells);
        QFETCH(QRect, written);
        QFETCH(QPoint, leftOut);
        SheetModel model;
        model.open(content({{QStringLiteral("A1"), QStringLiteral("a")},
                            {QStringLiteral("B1"), QStringLiteral("=A1")},
                            {QStringLiteral("A2"), QStringLiteral("x")},
                            {QStringLiteral("B2"), QStringLiteral("y")}}));
        // This takes the first step, so the count of 2 below leaves one for the clear or paste. It
        // also shows that both write texts only: A1 keeps its format even when its text goes.
        model.setFormat(0, 0, QStringLiteral("percent"));
        const Map before = model.cells();
        QSignalSpy changed(&model, &SheetModel::changed);
        if (paste) {
            const SheetModel::Pasted pasted = model.pasteTexts(at.y(), at.x(), texts);
            QCOMPARE(pasted.area, written);
            QCOMPARE(pasted.columnsLeftOut, leftOut.x());
            QCOMPARE(pasted.rowsLeftOut, leftOut.y());
        } else {
            model.clearCells(areas);
        }
        QCOMPARE(model.cells(), cells);
        // However many cells the rectangle covers, the change is announced once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.formats().value(QStringLiteral("A1")), QStringLiteral("percent"));
        QCOMPARE(model.undoStack().size(), 2);
        QVERIFY(model.undo());
        QCOMPARE(model.cells(), before);
    }

    // Clearing empty cells and pasting the text already there leave the sheet equal, and an equal
    // sheet must not add an undo that appears to do nothing.
    void writingWhatIsThereTakesNoStep()
    {
        SheetModel model;
        model.open(content({{QStringLiteral("A1"), QStringLiteral("a")}}));
        model.clearCells({QRect(3, 3, 2, 2)});
        model.pasteTexts(0, 0, {{QStringLiteral("a")}});
        QVERIFY(model.undoStack().isEmpty());
    }

    // The kind comes from the computed value, so a format neither turns text into a number nor
    // hides an error.
    void shownKindIsTheValuesBeforeItsFormat_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kind");
        QTest::newRow("literal number") << "12.5"
                                        << "" << int(ValueKind::Number);
        QTest::newRow("number with spaces") << " 7 "
                                            << "" << int(ValueKind::Number);
        QTest::newRow("formatted number") << "1234.5"
                                          << "currency" << int(ValueKind::Number);
        QTest::newRow("formatted formula result") << "=2*3"
                                                  << "comma" << int(ValueKind::Number);
        QTest::newRow("text") << "abc"
                              << "percent" << int(ValueKind::Text);
        // Plain decimals are read without parsing; these lie at the edge of what that reading takes.
        QTest::newRow("negative fraction") << "-0.25"
                                           << "" << int(ValueKind::Number);
        QTest::newRow("fraction result") << "=-1/8"
                                         << "" << int(ValueKind::Number);
        QTest::newRow("minus alone") << "-"
                                     << "" << int(ValueKind::Text);
        QTest::newRow("two dots") << "1.2.3"
                                  << "" << int(ValueKind::Text);
        QTest::newRow("digits then a word") << "12abc"
                                            << "" << int(ValueKind::Text);
        // 2^70 is beyond the range of a 64-bit integer, so a reading that goes through one would
        // fail on it.
        QTest::newRow("large result") << "=2^70"
                                      << "" << int(ValueKind::Number);
        QTest::newRow("small result") << "=-2^-70"
                                      << "" << int(ValueKind::Number);
        // A double ends near 1.8e308. A literal above that stays text instead of becoming
        // infinity, and the 400 nines further down reach the same limit without an exponent.
        QTest::newRow("exponent beyond any double") << "1.5e999"
                                                    << "" << int(ValueKind::Text);
        QTest::newRow("exponent without digits") << "1e+"
                                                 << "" << int(ValueKind::Text);
        QTest::newRow("digits beyond any double") << QString(400, QLatin1Char('9')) << "" << int(ValueKind::Text);
        // Common number parsers accept this word as infinity; here it has to stay text.
        QTest::newRow("number-like word") << "inf"
                                          << "" << int(ValueKind::Text);
        QTest::newRow("formula text") << "=\"1\"&\"x\""
                                      << "" << int(ValueKind::Text);
        QTest::newRow("truth value result") << "=1>0"
                                            << "" << int(ValueKind::Truth);
        QTest::newRow("literal truth value") << "false"
                                             << "" << int(ValueKind::Truth);
        QTest::newRow("error") << "=1/0"
                               << "currency" << int(ValueKind::Error);
        QTest::newRow("unknown function") << "=NOSUCH(1)"
                                          << "" << int(ValueKind::Error);
    }
    void shownKindIsTheValuesBeforeItsFormat()
    {
        QFETCH(QString, raw);
        QFETCH(QString, format);
        QFETCH(int, kind);
        SheetModel model;
        model.open(content({{QStringLiteral("C3"), raw}}));
        model.setFormat(2, 2, format);
        model.recompute();
        QCOMPARE(int(model.shownKind(2, 2)), kind);
    }

    void usedAreaReachesTheLastRowAndColumn()
    {
        SheetModel model;
        model.recompute();
        // With nothing in the sheet the area is an empty rectangle, and asking for its texts must
        // give an empty list, not one blank cell.
        QVERIFY(model.usedArea().isEmpty());
        QVERIFY(model.shownArea(model.usedArea()).isEmpty());
        model.open(content({{QStringLiteral("C1"), QStringLiteral("=1+1")},
                            {QStringLiteral("A2"), QStringLiteral("x")}}));
        model.setFormat(0, 2, QStringLiteral("currency"));
        model.recompute();
        // The last column comes from C1 and the last row from A2, so the area is three columns by
        // two rows although no cell sits in its far corner, C2.
        QCOMPARE(model.usedArea(), QRect(0, 0, 3, 2));
        // Positions without a cell still appear, as empty texts, which keeps the rows equally
        // long. C1 computes 2 and shows it through its currency format.
        QCOMPARE(model.shownArea(model.usedArea()), (QList<QStringList>{{"", "", "\u20B92.00"}, {"x", "", ""}}));
    }
};

// Runs the tests without creating an application object, so nothing here may rely on an event
// loop. The moc file is included below because a class with Q_OBJECT is defined in this source
// file itself.
QTEST_APPLESS_MAIN(TestSheetModel)
#include "tst_sheetmodel.moc"
