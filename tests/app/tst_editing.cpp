// Everyday editing through the real window, by the keys users press: clearing the selection,
// copy, cut and paste through the system clipboard, moving and editing as in other spreadsheets,
// where values sit in their cells, and a status label that keeps the toolbar still.
#include "sheet/sheetclipboard.h"
#include "tests/support/windowfixture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

// Sends key events to a real MainWindow and compares what the grid shows, the raw texts in the
// model, the status label and the undo stack. A new window and an empty clipboard are set up
// before each test and the window is destroyed after it, so neither cells nor copied data pass
// from one test to the next. Functions ending in _data supply the rows for the test of the same
// name. Areas are QRect and places QPoint, with the column first, while the grid's and the model's
// calls take the row first.
class TestEditing : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    QWidget *sheet() const { return grid(*w); }

    // The first line edit inside the grid's viewport that is not hidden, or null when no cell is
    // being edited. Hidden ones are passed over, so a closed editor still waiting for deletion
    // does not count as open.
    QLineEdit *openEditor() const
    {
        const auto editors = grid(*w)->viewport()->findChildren<QLineEdit *>();
        for (QLineEdit *editor : editors)
            if (!editor->isHidden())
                return editor;
        return nullptr;
    }

    // Selects an area, adding it to what is selected (as Ctrl does) when add is set.
    void select(const QRect &area, bool add = false)
    {
        // Setting the current cell starts the selection afresh at the area's corner; it is skipped
        // when adding, so that the areas selected before stay.
        if (!add)
            grid(*w)->setCurrentCell(area.top(), area.left());
        const QAbstractItemModel *items = grid(*w)->model();
        grid(*w)->selectionModel()->select(QItemSelection(items->index(area.top(), area.left()),
                                                          items->index(area.bottom(), area.right())),
                                           QItemSelectionModel::Select);
    }

    // Sends the first combination of the sequence, split into key and modifiers as keyClick wants
    // them; later combinations would be ignored.
    static void press(QWidget *target, const QKeySequence &keys)
    {
        const QKeyCombination combination = keys[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

private slots:
    // Runs once, before the first window exists, so that the window is created with the isolated
    // settings.
    void initTestCase() { isolate(settingsDir.path()); }
    void init()
    {
        w = std::make_unique<MainWindow>();
        QVERIFY(showForKeys(*w));
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { w.reset(); }

    void clearKeysEmptyTheSelectionAsOneStep_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QStringList>("columnA");
        QTest::addColumn<QStringList>("columnB");
        // The area is A2. A1 keeps its 1, shown as 100%, and A3 adds 1 and an empty cell to give
        // 1.
        QTest::newRow("Delete on one cell") << int(Qt::Key_Delete) << QList<QRect>{QRect(0, 1, 1, 1)}
                                            << QStringList{"100%", "", "1"} << QStringList{"x", "y", "z"};
        // A1 to B2 are emptied, so the formula in A3, outside the area, shows 0.
        QTest::newRow("Backspace on a rectangle") << int(Qt::Key_Backspace) << QList<QRect>{QRect(0, 0, 2, 2)}
                                                  << QStringList{"", "", "0"} << QStringList{"", "", "z"};
        // The areas are A1 and B3, which do not touch. A3 becomes 0 + 2, and A2 and B2 between
        // them must stay as they were.
        QTest::newRow("Delete on two rectangles")
            << int(Qt::Key_Delete) << QList<QRect>{QRect(0, 0, 1, 1), QRect(1, 2, 1, 1)} << QStringList{"", "2", "2"}
            << QStringList{"x", "y", ""};
    }
    void clearKeysEmptyTheSelectionAsOneStep()
    {
        QFETCH(int, key);
        QFETCH(QList<QRect>, areas);
        QFETCH(QStringList, columnA);
        QFETCH(QStringList, columnB);
        load(*w, {{"1", "x"}, {"2", "y"}, {"=A1+A2", "z"}});
        model(*w).setFormat(0, 0, QStringLiteral("percent"));
        // The first area starts the selection and any further one is added to it.
        for (const QRect &area : areas)
            select(area, area != areas.first());
        QTest::keyClick(sheet(), Qt::Key(key));
        QCOMPARE(shownColumn(*w, 0, 3), columnA);
        QCOMPARE(shownColumn(*w, 1, 3), columnB);
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
        // Clearing takes the text and leaves the format.
        QCOMPARE(model(*w).formats().value(QStringLiteral("A1")), QStringLiteral("percent"));
        // One step is the format set above and the other is the clearing, even when two areas were
        // cleared.
        QCOMPARE(model(*w).undoStack().size(), 2);
        w->undo();
        // Column B loses cells in two of the three rows, and a single undo has to bring them back.
        QCOMPARE(shownColumn(*w, 1, 3), (QStringList{"x", "y", "z"}));
    }

    void copyPutsShownAndRawTextsOnTheClipboard_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C);
        QTest::newRow("Ctrl+Insert") << QKeySequence(Qt::CTRL | Qt::Key_Insert);
    }
    void copyPutsShownAndRawTextsOnTheClipboard()
    {
        QFETCH(QKeySequence, keys);
        load(*w, {{"0.5", "a\tb", "say \"hi\""}, {"=A1*2", "", "two\nlines"}});
        model(*w).setFormat(0, 0, QStringLiteral("percent"));
        select(QRect(0, 0, 3, 2));
        // Taken after the format was set, so that the comparison at the end shows whether copying
        // added a step.
        const qsizetype steps = model(*w).undoStack().size();
        press(sheet(), keys);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        // The text holds what the cells show: 0.5 as 50%, and the formula's result 1. Fields with
        // a tab, a quote or a line break are put in quotes, with inner quotes doubled, so that
        // they still read as one cell; the empty B2 leaves two tabs in a row.
        QCOMPARE(data->text(), QStringLiteral("50%\t\"a\tb\"\t\"say \"\"hi\"\"\"\n1\t\t\"two\nlines\"\n"));
        // Alongside, the cells themselves, raw texts and formats, for a paste here.
        const std::optional<Rearrange::Block> block = SheetClipboard::read().block;
        QVERIFY(block);
        QCOMPARE(block->origin, QPoint(0, 0));
        QCOMPARE(block->rows.size(), 2);
        // The block keeps the formula where the plain text has its result. It is indexed by row,
        // then column.
        QCOMPARE(block->rows[1][0].text, QStringLiteral("=A1*2"));
        QCOMPARE(block->rows[0][2].text, QStringLiteral("say \"hi\""));
        QCOMPARE(block->rows[0][0].format, QStringLiteral("percent"));
        QCOMPARE(status(*w), QStringLiteral("  Copied 2 row(s) x 3 column(s)"));
        QCOMPARE(model(*w).undoStack().size(), steps);
    }

    // A1 and B1 lie side by side, yet as two separately selected pieces they are refused. The
    // clipboard was emptied in init, so an empty text shows that nothing was put there.
    void copyNeedsOneRectangle()
    {
        load(*w, {{"1", "2"}});
        select(QRect(0, 0, 1, 1));
        select(QRect(1, 0, 1, 1), true);
        QTest::keyClick(sheet(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(status(*w), QStringLiteral("  Select one rectangle of cells to copy or cut"));
    }

    // A copy pasted inside the program: each formula reads cells as far from where it lands as
    // they were from where it was copied, and formats come along.
    void pasteInsideShiftsFormulas_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Ctrl+V") << QKeySequence(Qt::CTRL | Qt::Key_V);
        QTest::newRow("Shift+Insert") << QKeySequence(Qt::SHIFT | Qt::Key_Insert);
    }
    void pasteInsideShiftsFormulas()
    {
        QFETCH(QKeySequence, keys);
        load(*w, {{"2", "=A1*10"}, {"", ""}, {"", "old"}});
        model(*w).setFormat(0, 1, QStringLiteral("comma"));
        // A1 and B1, the value and the formula that reads it.
        select(QRect(0, 0, 2, 1));
        QTest::keyClick(sheet(), Qt::Key_C, Qt::ControlModifier);
        // The paste starts at B3, which holds "old", so it has to overwrite a filled cell.
        grid(*w)->setCurrentCell(2, 1);
        const qsizetype steps = model(*w).undoStack().size();
        press(sheet(), keys);
        QCOMPARE(model(*w).raw(2, 1), QStringLiteral("2"));
        // The formula goes from B1 to C3, one column right and two rows down, so its A1 becomes
        // B3. B3 now holds the pasted 2, which gives the 20 checked next.
        QCOMPARE(model(*w).raw(2, 2), QStringLiteral("=B3*10"));
        QCOMPARE(shown(*w, 2, 2), QStringLiteral("20"));
        QCOMPARE(model(*w).format(2, 2), QStringLiteral("comma"));
        QCOMPARE(status(*w), QStringLiteral("  Pasted 1 row(s) x 2 column(s)"));
        // Texts and format arrive together as a single step.
        QCOMPARE(model(*w).undoStack().size(), steps + 1);
        // The pasted cells, B3 and C3, end up selected.
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{QRect(1, 2, 2, 1)});
        w->undo();
        QCOMPARE(model(*w).raw(2, 1), QStringLiteral("old"));
    }

    void pasteTakesPlainTextFromElsewhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QStringList>("cells"); // keys and raw texts, in pairs
        QTest::addColumn<QString>("message");
        // Pasted at B1. The quoted field holds a line break and still fills one cell, and =1+1 is
        // stored as its raw text. The line end after the last row does not count as a further row.
        QTest::newRow("tab-separated lines")
            << "x\t=1+1\r\n\"a\nb\"\t3\r\n"
            << QPoint(1, 0) << QStringList{"B1", "x", "C1", "=1+1", "B2", "a\nb", "C2", "3"}
            << "  Pasted 2 row(s) x 2 column(s)";
        // A comma does not split the text, and quotes that do not open the field stay as they are.
        QTest::newRow("one line without tabs goes into one cell")
            << "hello, \"world\"" << QPoint(0, 0) << QStringList{"A1", "hello, \"world\""}
            << "  Pasted 1 row(s) x 1 column(s)";
        // Three rows and three columns are pasted at Y49. The sheet ends at Z50, so two of each
        // fit; 3, 6 and the row with 7 fall outside and are counted in the message.
        QTest::newRow("rows and columns beyond the sheet are left out")
            << "1\t2\t3\n4\t5\t6\n7\n"
            << QPoint(24, 48) << QStringList{"Y49", "1", "Z49", "2", "Y50", "4", "Z50", "5"}
            << "  Pasted 2 row(s) x 2 column(s); 1 row(s) and 1 column(s) beyond the sheet left out";
    }
    void pasteTakesPlainTextFromElsewhere()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, at);
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        QGuiApplication::clipboard()->setText(text);
        grid(*w)->setCurrentCell(at.y(), at.x());
        QTest::keyClick(sheet(), Qt::Key_V, Qt::ControlModifier);
        // Comparing the whole cell map, not just the target cells, also shows that nothing was
        // written elsewhere.
        SheetModel::Map expected;
        for (int i = 0; i + 1 < cells.size(); i += 2)
            expected.insert(cells[i], cells[i + 1]);
        QCOMPARE(model(*w).cells(), expected);
        QCOMPARE(status(*w), message);
    }

    void pasteWithNothingOnTheClipboardSaysSo()
    {
        grid(*w)->setCurrentCell(0, 0);
        QTest::keyClick(sheet(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(status(*w), QStringLiteral("  Nothing to paste"));
        // A paste that did nothing must not leave an empty step to undo.
        QVERIFY(model(*w).undoStack().isEmpty());
    }

    // Cut marks the cells; the paste moves them, as one step, and formulas elsewhere that read them
    // follow. A cut never pasted changes nothing.
    void cutAndPasteMoveTheCells_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X);
        QTest::newRow("Shift+Delete") << QKeySequence(Qt::SHIFT | Qt::Key_Delete);
    }
    void cutAndPasteMoveTheCells()
    {
        QFETCH(QKeySequence, keys);
        load(*w, {{"1", "=A1+1", "=B1*2"}});
        select(QRect(0, 0, 2, 1));
        press(sheet(), keys);
        // After the cut the cells still hold their texts and the undo stack is empty; the change
        // comes with the paste.
        QCOMPARE(model(*w).raw(0, 0), QStringLiteral("1"));
        QCOMPARE(status(*w), QStringLiteral("  Cut 1 row(s) x 2 column(s)"));
        // The plain text has results, 1 and 2, not the formula behind the 2.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1\t2\n"));
        QVERIFY(model(*w).undoStack().isEmpty());
        grid(*w)->setCurrentCell(3, 0);
        QTest::keyClick(sheet(), Qt::Key_V, Qt::ControlModifier);
        // A1 and B1 move to A4 and B4. The moved formula follows its input to A4, and C1, which
        // stayed behind, now reads B4.
        QCOMPARE(model(*w).rawArea(QRect(0, 0, 3, 4)),
                 (QList<QStringList>{{"", "", "=B4*2"}, {"", "", ""}, {"", "", ""}, {"1", "=A4+1", ""}}));
        // C1 gives the same result as before the move: 1 + 1 = 2, times 2 is 4.
        QCOMPARE(shown(*w, 0, 2), QStringLiteral("4"));
        QCOMPARE(status(*w), QStringLiteral("  Moved 1 row(s) x 2 column(s)"));
        // Emptying the old cells, filling the new ones and adjusting C1 undo together.
        QCOMPARE(model(*w).undoStack().size(), 1);
        // The cut is used up: pasting again copies what was cut.
        grid(*w)->setCurrentCell(6, 0);
        QTest::keyClick(sheet(), Qt::Key_V, Qt::ControlModifier);
        // This time the formula shifts as in a copy, to A7, and the cells at A4 stay where they
        // are.
        QCOMPARE(model(*w).raw(6, 1), QStringLiteral("=A7+1"));
        QCOMPARE(model(*w).raw(3, 0), QStringLiteral("1"));
    }

    // Where the current cell goes after a key, with and without an open editor; an editor's
    // text is committed first.
    void keysCommitAndMove_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("to"); // column, row from C3
        // The modifiers travel as int because that is the type of the data column.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        for (const bool editing : {true, false}) {
            const char *how = editing ? "editing: " : "moving: ";
            QTest::addRow("%sEnter moves down", how) << editing << int(Qt::Key_Return) << none << QPoint(2, 3);
            // The keypad's Enter is a key of its own and carries a modifier, so it could be missed
            // by code that looks for a plain Return.
            QTest::addRow("%skeypad Enter moves down", how)
                << editing << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QPoint(2, 3);
            QTest::addRow("%sShift+Enter moves up", how) << editing << int(Qt::Key_Return) << shift << QPoint(2, 1);
            QTest::addRow("%sTab moves right", how) << editing << int(Qt::Key_Tab) << none << QPoint(3, 2);
            // Qt reports Shift+Tab as the key Backtab, still with the Shift modifier.
            QTest::addRow("%sShift+Tab moves left", how) << editing << int(Qt::Key_Backtab) << shift << QPoint(1, 2);
        }
    }
    void keysCommitAndMove()
    {
        QFETCH(bool, editing);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, to);
        load(*w, {{}, {}, {"", "", "old"}});
        grid(*w)->setCurrentCell(2, 2);
        grid(*w)->setFocus();
        QWidget *target = sheet();
        if (editing) {
            // Typing on the grid opens an editor that starts with this letter, and the "ew" typed
            // below completes "new". From here on the keys go to the editor, as they would for a
            // user.
            QTest::keyClick(sheet(), Qt::Key_N);
            target = openEditor();
            QVERIFY(target);
            QTest::keyClicks(target, QStringLiteral("ew"));
        }
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), to);
        // The editor may close after the key has been handled, so the check is repeated until none
        // is open.
        QTRY_VERIFY(!openEditor());
        // With an editor open the typed text has replaced "old"; a mere move must leave the cell
        // alone.
        QCOMPARE(model(*w).raw(2, 2), editing ? QStringLiteral("new") : QStringLiteral("old"));
    }

    // Tries both far corners. Enter in the last row and Tab in the last column stay put and do not
    // wrap to the next column or row; the same holds backwards from A1.
    void movesStopAtTheSheetsEdges()
    {
        grid(*w)->setCurrentCell(Geometry::kRows - 1, Geometry::kColumns - 1);
        QTest::keyClick(sheet(), Qt::Key_Return);
        QTest::keyClick(sheet(), Qt::Key_Tab);
        QCOMPARE(grid(*w)->currentRow(), Geometry::kRows - 1);
        QCOMPARE(grid(*w)->currentColumn(), Geometry::kColumns - 1);
        grid(*w)->setCurrentCell(0, 0);
        QTest::keyClick(sheet(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(sheet(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid(*w)->currentRow(), 0);
        QCOMPARE(grid(*w)->currentColumn(), 0);
    }

    // Typing over a cell replaces it; F2 edits in place from the end; Escape keeps what was there.
    void editorsOpenAsSpreadsheetsDo_data()
    {
        QTest::addColumn<bool>("f2");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("raw");
        QTest::newRow("typing over") << false << false << "7";
        // The cursor starts behind the existing text, so typing 7 after =1+2 gives =1+27.
        QTest::newRow("F2 appends") << true << false << "=1+27";
        QTest::newRow("Escape after typing over") << false << true << "=1+2";
        QTest::newRow("Escape after F2") << true << true << "=1+2";
    }
    void editorsOpenAsSpreadsheetsDo()
    {
        QFETCH(bool, f2);
        QFETCH(bool, escape);
        QFETCH(QString, raw);
        load(*w, {{"=1+2"}});
        grid(*w)->setCurrentCell(0, 0);
        grid(*w)->setFocus();
        if (f2)
            QTest::keyClick(sheet(), Qt::Key_F2);
        // keyClick sends to the widget it is given, not to the one with the focus, so after F2 the
        // 7 has to be aimed at the editor itself.
        QTest::keyClick(f2 ? openEditor() : sheet(), Qt::Key_7);
        QLineEdit *editor = openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->text(), f2 ? QStringLiteral("=1+27") : QStringLiteral("7"));
        QTest::keyClick(editor, escape ? Qt::Key_Escape : Qt::Key_Return);
        QTRY_VERIFY(!openEditor());
        QCOMPARE(model(*w).raw(0, 0), raw);
        // Escape must leave no step behind, while Enter records the edit as one.
        QCOMPARE(model(*w).undoStack().size(), escape ? 0 : 1);
    }

    void valuesSitByTheirKind_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("alignment");
        // The model hands out the alignment as a number, so the expected flags are combined into
        // an int as well.
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
        QTest::newRow("number") << "42"
                                << "" << right;
        QTest::newRow("formula number") << "=1/3"
                                        << "" << right;
        QTest::newRow("formatted number") << "1234.5"
                                          << "currency" << right;
        QTest::newRow("text") << "abc"
                              << "" << left;
        // Joining a text and a number gives text, so it is the result that decides the side, not
        // the formula or the number in it.
        QTest::newRow("formula text") << "=\"a\"&1"
                                      << "" << left;
        QTest::newRow("truth value") << "=1>0"
                                     << "" << centre;
        QTest::newRow("error") << "=1/0"
                               << "" << centre;
    }
    void valuesSitByTheirKind()
    {
        QFETCH(QString, raw);
        QFETCH(QString, format);
        QFETCH(int, alignment);
        grid(*w)->setCurrentCell(1, 1);
        // The format is set before the value is typed, so the alignment is worked out on a cell
        // that already has it.
        w->setFmt(format);
        type(*w, 1, 1, raw);
        QCOMPARE(cellData(*w, 1, 1, Qt::TextAlignmentRole).toInt(), alignment);
        // A changed value moves to where its new kind sits.
        type(*w, 1, 1, QStringLiteral("plain words"));
        // Also holds for the row with the currency format: words in such a cell still sit on the
        // left.
        QCOMPARE(cellData(*w, 1, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }

    // The Drive button stands for the whole toolbar: if a message changed the label's width, the
    // button would shift sideways.
    void statusMessagesLeaveTheToolbarStill()
    {
        QPushButton *drive = nullptr;
        const auto buttons = w->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            if (b->text() == QLatin1String("Drive"))
                drive = b;
        QVERIFY(drive);
        QVERIFY(drive->isVisible());
        // Measured in the window's coordinates, so a shift of any container in between is noticed
        // too.
        const int x = drive->mapTo(w.get(), QPoint()).x();
        const int width = statusLabel(*w)->width();
        for (const char *message :
             {"  Edited", "", "  Couldn't open the workbook. Check your connection.",
              "  Pasted 2 row(s) x 2 column(s); 1 row(s) and 1 column(s) beyond the sheet left out"}) {
            statusLabel(*w)->setText(QString::fromLatin1(message));
            // A new text can post a request to lay out the toolbar again; it has to be handled
            // before measuring, or the old positions would be compared with themselves.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(drive->mapTo(w.get(), QPoint()).x(), x);
            QCOMPARE(statusLabel(*w)->width(), width);
        }
        // The whole of a message the label cuts off can still be read.
        grid(*w)->setCurrentCell(0, 0);
        QTest::keyClick(sheet(), Qt::Key_V, Qt::ControlModifier);
        // The tooltip has the message without the two spaces that the label's text begins with.
        QCOMPARE(statusLabel(*w)->toolTip(), QStringLiteral("Nothing to paste"));
    }
};

// Supplies the main function, which creates the application object the windows need and runs the
// test slots.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
