// Seeing what is edited, through the real window: the formula bar's address box and contents
// field, the window's title with its mark of unsaved changes, the completion of function names and
// the argument tip while a formula is typed, the zoom and its bounds, and the keys that reach the
// ribbon and the commands.
#include "sheet/formulaassist.h"
#include "sheet/formulabar.h"
#include "tests/support/windowfixture.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

// Drives a whole window with key presses and checks the formula bar, the grid and the model
// against each other. Before each test, and before each row of a data table, init builds and shows
// a new window, and cleanup destroys it; the settings directory outlives them. Widgets are looked
// up afresh from the window, because a pointer from one test is dead in the next. FormulaAssist is
// checked in two ways: inside an open cell editor, and through its static nameAt and callAt, which
// need no widget.
class TestFormulaBar : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    FormulaBar *bar() const { return w->findChild<FormulaBar *>(); }
    // Accessible names tell the window's line edits apart. The first match wins, and a name that
    // fits none gives nullptr.
    QLineEdit *field(const QString &name) const
    {
        for (QLineEdit *edit : w->findChildren<QLineEdit *>())
            if (edit->accessibleName() == name)
                return edit;
        return nullptr;
    }
    // Cell editors are children of the grid's viewport, so line edits elsewhere in the window are
    // not found here. A closed editor is hidden first and deleted later, hence the hidden ones are
    // passed over; nullptr means that no cell is being edited.
    QLineEdit *openEditor() const
    {
        for (QLineEdit *editor : grid(*w)->viewport()->findChildren<QLineEdit *>())
            if (!editor->isHidden())
                return editor;
        return nullptr;
    }

private slots:
    // Has to come before the first window is built, since a window takes its starting zoom from
    // what an earlier one left.
    void initTestCase() { isolate(settingsDir.path()); }
    void init()
    {
        w = std::make_unique<MainWindow>();
        // A failure here makes Qt Test skip the test function itself.
        QVERIFY(showForKeys(*w));
    }
    void cleanup() { w.reset(); }

    void theAddressBoxNamesTheCellOrTheRange()
    {
        QLineEdit *address = field(QStringLiteral("Cell address"));
        QVERIFY(address);
        // setCurrentCell takes the row first, both counted from zero, so (6, 1) is B7. The
        // rectangle below is column, row, width, height: columns 1 to 3 and rows 1 to 8 are B2:D9.
        grid(*w)->setCurrentCell(6, 1);
        QCOMPARE(address->text(), QStringLiteral("B7"));
        grid(*w)->selectArea(QRect(1, 1, 3, 8));
        QCOMPARE(address->text(), QStringLiteral("B2:D9"));
    }

    // Typing an address or a range and Enter goes there; anything else shows where the grid is.
    void typingAnAddressGoesThere_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QRect>("selected");
        QTest::addColumn<QString>("shown"); // what the box says afterwards
        QTest::newRow("a cell") << "c12" << QRect(2, 11, 1, 1) << "C12";
        QTest::newRow("a range, corners either way") << "D9:B2" << QRect(1, 1, 3, 8) << "B2:D9";
        QTest::newRow("absolute marks") << "$Z$50" << QRect(25, 49, 1, 1) << "Z50";
        // The sheet ends at row 50, so A51 is refused and both the selection and the box stay at
        // A1.
        QTest::newRow("beyond the sheet") << "A51" << QRect(0, 0, 1, 1) << "A1";
        QTest::newRow("not an address") << "total" << QRect(0, 0, 1, 1) << "A1";
    }
    void typingAnAddressGoesThere()
    {
        QFETCH(QString, typed);
        QFETCH(QRect, selected);
        QFETCH(QString, shown);
        grid(*w)->selectArea(QRect(0, 0, 1, 1));
        QLineEdit *address = field(QStringLiteral("Cell address"));
        address->setFocus();
        // With the old address selected, the first key replaces it; otherwise the typed text would
        // join the "A1" already there.
        address->selectAll();
        QTest::keyClicks(address, typed);
        QTest::keyClick(address, Qt::Key_Return);
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{selected});
        QCOMPARE(address->text(), shown);
    }

    // The contents field shows a formula as written; Enter commits like the cell editor and moves
    // down, Escape puts back what the cell holds.
    void theContentsFieldEditsTheCell()
    {
        load(*w, {{"2", "=A1*3"}});
        grid(*w)->setCurrentCell(0, 1);
        QLineEdit *contents = field(QStringLiteral("Cell contents"));
        QVERIFY(contents);
        QCOMPARE(contents->text(), QStringLiteral("=A1*3"));
        QCOMPARE(shown(*w, 0, 1), QStringLiteral("6"));

        // The changed text is only in the field until Enter, so after Escape the field and the
        // model both read =A1*3 again.
        contents->setFocus();
        contents->setText(QStringLiteral("=A1*4"));
        QTest::keyClick(contents, Qt::Key_Escape);
        QCOMPARE(contents->text(), QStringLiteral("=A1*3"));
        QCOMPARE(model(*w).raw(0, 1), QStringLiteral("=A1*3"));

        contents->setFocus();
        contents->setText(QStringLiteral("50%"));
        QTest::keyClick(contents, Qt::Key_Return);
        QCOMPARE(model(*w).raw(0, 1), QStringLiteral("0.5")); // read as typed into the cell
        QCOMPARE(shown(*w, 0, 1), QStringLiteral("50%"));
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), QPoint(1, 1));
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
        // One snapshot in all: neither the load nor the abandoned edit took one, and the number
        // and its percent format are stored as a single step.
        QCOMPARE(model(*w).undoStack().size(), 1);
    }

    // The asterisk is not a record that something was once typed: an undo back to the starting
    // state takes it off again.
    void theTitleNamesTheWorkbookAndMarksUnsavedChanges()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled workbook \u2013 Zentoria Vadide"));
        type(*w, 0, 0, QStringLiteral("x"));
        QCOMPARE(w->windowTitle(), QStringLiteral("*Untitled workbook \u2013 Zentoria Vadide"));
        w->undo();
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled workbook \u2013 Zentoria Vadide"));
    }

    // After "=" and letters, the matching names with their arguments; Tab puts "NAME(" in place.
    void typingAFunctionNameOffersTheFunctions()
    {
        grid(*w)->setCurrentCell(0, 0);
        // The key goes to the grid, which opens the cell editor with "=" already in it; the later
        // keys must go to that editor.
        QTest::keyClick(grid(*w), Qt::Key_Equal);
        QLineEdit *editor = openEditor();
        QVERIFY(editor);
        auto *assist = editor->findChild<FormulaAssist *>();
        QVERIFY(assist);
        QTest::keyClicks(editor, QStringLiteral("su"));
        QCOMPARE(assist->offered(), (QStringList{"SUBSTITUTE", "SUM", "SUMIF", "SUMIFS", "SUMPRODUCT"}));
        // The first name is already chosen when the list appears, so one Down moves from
        // SUBSTITUTE to SUM.
        QTest::keyClick(editor, Qt::Key_Down);
        // Tab is taken by the list here. The editor stays open with the completed name instead of
        // committing and moving to the next cell.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(editor->text(), QStringLiteral("=SUM("));
        QVERIFY(assist->offered().isEmpty());
        // Inside the call, the tip marks the argument the cursor is in.
        QVERIFY2(assist->tip().contains(QLatin1String("<b>number1</b>")), qPrintable(assist->tip()));
        // The comma ends the first argument, so the bold part of the tip moves on to the second.
        QTest::keyClicks(editor, QStringLiteral("1,"));
        QVERIFY2(assist->tip().contains(QLatin1String("<b>[number2]</b>")), qPrintable(assist->tip()));
        QTest::keyClicks(editor, QStringLiteral("2)"));
        QVERIFY(assist->tip().isEmpty());
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(model(*w).raw(0, 0), QStringLiteral("=SUM(1,2)"));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("3"));
    }

    // Where a name and a call begin, read from text and cursor alone.
    void theAssistReadsTheFormula_data()
    {
        QTest::addColumn<QString>("text");
        // The cursor is the number of characters before it: in "=vl" 3 is the end of the text.
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("word"); // the name being typed, or empty
        QTest::addColumn<QString>("call"); // "NAME argument", or empty
        QTest::newRow("a name after =") << "=vl" << 3 << "vl"
                                        << "";
        QTest::newRow("a name after an operator") << "=A1+ro" << 6 << "ro"
                                                  << "";
        QTest::newRow("not a formula") << "su" << 2 << ""
                                       << "";
        QTest::newRow("inside a string") << "=\"su" << 4 << ""
                                         << "";
        // The expected word is A1 itself. This row checks only what nameAt reads before the
        // cursor, not which functions would be offered for it.
        QTest::newRow("a cell reference is not offered names") << "=A1" << 3 << "A1"
                                                               << "";
        // Arguments count from zero and a comma inside quotes does not separate them. The commas
        // after A1>0 and after "a,b" count, the one within the string does not, which gives 2.
        QTest::newRow("the second argument") << "=IF(A1>0,\"a,b\"," << 15 << ""
                                             << "IF 2";
        QTest::newRow("the inner call") << "=ROUND(SUM(1,2" << 14 << ""
                                        << "SUM 1";
        // The comma inside the closed SUM belongs to SUM, so for ROUND only the last one counts
        // and the argument is 1.
        QTest::newRow("after the inner call closes") << "=ROUND(SUM(1,2)," << 16 << ""
                                                     << "ROUND 1";
        // No name stands before this bracket, so it opens no call.
        QTest::newRow("a bracket of its own") << "=(1+2" << 5 << ""
                                              << "";
    }
    void theAssistReadsTheFormula()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, word);
        QFETCH(QString, call);
        // Both readers may find nothing. That becomes a null QString, which compares equal to the
        // empty strings in the table.
        const auto name = FormulaAssist::nameAt(text, cursor);
        QCOMPARE(name ? name->text : QString(), word);
        const auto in = FormulaAssist::callAt(text, cursor);
        QCOMPARE(in ? QStringLiteral("%1 %2").arg(in->name).arg(in->argument) : QString(), call);
    }

    void zoomKeepsWithinItsBoundsAndIsRemembered()
    {
        auto *box = w->findChild<QSpinBox *>();
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), QStringLiteral("Zoom"));
        QCOMPARE(grid(*w)->zoom(), 100);
        const int width = grid(*w)->columnWidth(0);
        QTest::keyClick(grid(*w), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(grid(*w)->zoom(), 110);
        QVERIFY(grid(*w)->columnWidth(0) > width);
        // One step is 10, and these presses run past the upper bound; the grid must stop at it and
        // the spin box must show the same value.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(grid(*w), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(grid(*w)->zoom(), SheetGrid::kZoomMax);
        QCOMPARE(box->value(), SheetGrid::kZoomMax);
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(grid(*w), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(grid(*w)->zoom(), SheetGrid::kZoomMin);
        // The link works the other way too: a value set in the box zooms the grid.
        box->setValue(130);
        QCOMPARE(grid(*w)->zoom(), 130);
        // Widths resized while zoomed are kept as they would be at 100 per cent.
        grid(*w)->setColumnWidth(2, 260);
        // At 130 per cent a width of 260 on screen is 260 / 1.3 = 200 in the model.
        QCOMPARE(model(*w).columnWidth(2), 200);
        // The next window starts at the zoom the user left.
        w = std::make_unique<MainWindow>();
        // The new window was constructed before the assignment destroyed the old one, so a zoom
        // saved only on destruction would come too late for a constructor that reads it.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(grid(*w)->zoom(), 130);
        QTest::keyClick(grid(*w), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(grid(*w)->zoom(), 100);
    }

    void keysReachTheRibbonAndTheCommands()
    {
        auto *ribbon = w->findChild<QTabWidget *>();
        QVERIFY(ribbon);
        QTest::keyClick(grid(*w), Qt::Key_F10);
        // Focus may arrive only after events have been processed, hence the check that retries.
        QTRY_VERIFY(ribbon->tabBar()->hasFocus());
        QTest::keyClick(ribbon->tabBar(), Qt::Key_Right);
        QCOMPARE(ribbon->currentIndex(), 1);
        QTest::keyClick(w.get(), Qt::Key_D, Qt::AltModifier);
        QCOMPARE(ribbon->currentIndex(), 2);
        // F6 goes round the parts of the window: from the ribbon to the grid, and from the grid to
        // the contents field.
        QTest::keyClick(w.get(), Qt::Key_F6);
        QVERIFY(grid(*w)->hasFocus());
        QTest::keyClick(grid(*w), Qt::Key_F6);
        QVERIFY(field(QStringLiteral("Cell contents"))->hasFocus());
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file has
// no header for it to be built from.
QTEST_MAIN(TestFormulaBar)
#include "tst_formulabar.moc"
