// The sheet tabs under the grid, used as a user uses them: "+" adds a sheet, a double click renames
// one in place (and every formula naming it follows), deleting asks first and leaves #REF! where
// formulas read the sheet, a drag reorders, Ctrl+PageUp/PageDown switch, and undo takes each
// command back. A cut pasted on another sheet copies instead of moving cells it cannot follow.
#include "sheet/sheetclipboard.h"
#include "sheet/sheettabs.h"
#include "tests/support/windowfixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

// Each test gets a fresh MainWindow from init and drives it through its tab bar, keys, menus or
// window commands. It then checks the result from several sides: the tab texts, the model's sheets
// and formulas, the values shown in the grid and the status text. Most tests begin with
// loadTwoSheets, whose second sheet reads the first, so a rename, delete or move shows up in
// formula results. Menus and message boxes are answered by callbacks that must be set up before
// the action that opens them.
class TestSheetTabs : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    QTabBar *bar() const { return w->findChild<SheetTabs *>()->bar(); }
    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < bar()->count(); ++i)
            texts << bar()->tabText(i);
        return texts;
    }
    // Gives null when no rename is open, which the rename test uses to tell whether the editor
    // stayed. Hidden line edits are skipped, so an editor that is finished but still a child of
    // the bar does not count.
    QLineEdit *nameEditor() const
    {
        const auto editors = bar()->findChildren<QLineEdit *>();
        for (QLineEdit *editor : editors)
            if (editor->isVisible() && editor->accessibleName() == QLatin1String("Sheet name"))
                return editor;
        return nullptr;
    }
    // Two sheets, Data and Sums, where Sums reads Data.
    void loadTwoSheets()
    {
        Workbook::Book book;
        book.sheets.resize(2);
        book.sheets[0].name = QStringLiteral("Data");
        book.sheets[0].cells = cellsOf({{"2", "3"}});
        book.sheets[1].name = QStringLiteral("Sums");
        // With A1 = 2 and B1 = 3 the first formula shows 5 and the second (2 + 3) * 2 = 10. The
        // lower-case "data" also requires sheet names to be matched without regard to case.
        book.sheets[1].cells = cellsOf({{"=Data!A1+Data!B1", "=SUM(data!A1:B1)*2"}});
        model(*w).open(Workbook::write(book));
    }
    // Runs the context menu of the tab at index and picks the entry of that text.
    void pickFromMenu(int index, const QString &entry)
    {
        // The timer has to be queued before the signal below: callers check the result straight
        // after this helper, so the pick must happen while the menu is open inside that emit. If
        // no menu is up after 50 ms, nothing is picked and the caller's comparison fails.
        QTimer::singleShot(50, this, [entry] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                // A disabled entry counts as not found, so a test cannot run a command the menu
                // does not offer at that moment.
                if (action->text() == entry && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // Without this, a missing entry would leave the menu open and the test waiting on it.
            menu->close();
        });
        emit bar()->customContextMenuRequested(bar()->tabRect(index).center());
    }
    // Presses on the tab at from, drags it past the middle of the tab at to, and lets go, as a
    // mouse would: the tab bar moves the tab while the button is held.
    void drag(int from, int to)
    {
        const QPoint start = bar()->tabRect(from).center();
        // The end point lies 10 pixels beyond the target's centre in the direction of travel,
        // because the tabs change places only once the middle is passed. drag(0, 2) ends to the
        // right of the centre of tab 2, and a drag leftwards ends to the left of its target's
        // centre.
        const QPoint end = bar()->tabRect(to).center() + QPoint(to > from ? 10 : -10, 0);
        // The held buttons are passed separately from the button that caused the event: the left
        // button stays down through the moves and is gone at the release, which is how the bar
        // tells a drag from mere hovering.
        auto send = [this](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, bar()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(bar(), &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        const int steps = 10;
        // Counts from 1 to 10 so that the last move lands exactly on end. Over 200 pixels each
        // move covers 20, giving the bar a path to follow instead of one jump.
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, start + (end - start) * i / steps, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::NoButton);
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init()
    {
        w = std::make_unique<MainWindow>();
        // A failure here makes Qt Test skip the test function, so no test runs against a window
        // that cannot take keys.
        QVERIFY(showForKeys(*w));
    }
    void cleanup() { w.reset(); }

    void plusAddsNumberedSheetsAndUndoTakesThemBack()
    {
        QCOMPARE(tabTexts(), QStringList{"Sheet1"});
        QAbstractButton *plus = button(*w, QStringLiteral("Add sheet"));
        QVERIFY(plus);
        plus->click();
        plus->click();
        QCOMPARE(tabTexts(), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
        // An added sheet becomes the current one, so after two clicks the third tab, index 2, is
        // selected and the typing below goes to Sheet3.
        QCOMPARE(bar()->currentIndex(), 2);
        QCOMPARE(status(*w), QStringLiteral("  Added Sheet3"));
        // Every sheet is a full sheet of its own: what is typed on one is not on another.
        type(*w, 49, 25, QStringLiteral("far"));
        QCOMPARE(shown(*w, 49, 25), QStringLiteral("far"));
        bar()->setCurrentIndex(0);
        QCOMPARE(model(*w).currentSheet(), 0);
        QCOMPARE(shown(*w, 49, 25), QString());

        w->undo(); // the edit on Sheet3, which is shown again
        QCOMPARE(model(*w).currentSheet(), 2);
        QCOMPARE(shown(*w, 49, 25), QString());
        // The undo steps are add Sheet2, add Sheet3, edit. Switching tabs added none, so the first
        // undo took back the edit and this one removes Sheet3.
        w->undo();
        QCOMPARE(tabTexts(), (QStringList{"Sheet1", "Sheet2"}));
        w->redo();
        QCOMPARE(tabTexts(), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    }

    void doubleClickRenamesAndFormulasFollow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("editorStays");
        // A name with a space must be quoted in formulas, though the tab shows it plain.
        QTest::newRow("a name with a space") << "Q1 budget" << int(Qt::Key_Return) << QStringList{"Q1 budget", "Sums"}
                                             << "='Q1 budget'!A1+'Q1 budget'!B1"
                                             << "  Renamed the sheet to Q1 budget" << false;
        // An apostrophe inside a quoted name is doubled, so Ann's is written 'Ann''s' in the
        // formula.
        QTest::newRow("a name with a quote")
            << "Ann's" << int(Qt::Key_Return) << QStringList{"Ann's", "Sums"} << "='Ann''s'!A1+'Ann''s'!B1"
            << "  Renamed the sheet to Ann's" << false;
        QTest::newRow("escape keeps the name")
            << "Other" << int(Qt::Key_Escape) << QStringList{"Data", "Sums"} << "=Data!A1+Data!B1"
            << "" << false;
        // SUMS clashes with Sums because names that differ only in case count as the same. A
        // refused name leaves the editor open for another try.
        QTest::newRow("another sheet's name")
            << "SUMS" << int(Qt::Key_Return) << QStringList{"Data", "Sums"} << "=Data!A1+Data!B1"
            << "  Another sheet is already called SUMS" << true;
        // Two spaces count as no name at all.
        QTest::newRow("no name") << "  " << int(Qt::Key_Return) << QStringList{"Data", "Sums"} << "=Data!A1+Data!B1"
                                 << "  A sheet needs a name" << true;
    }
    void doubleClickRenamesAndFormulasFollow()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QStringList, tabs);
        QFETCH(QString, formula);
        QFETCH(QString, statusText);
        QFETCH(bool, editorStays);
        loadTwoSheets();
        // Removes any message left from loading, so that the escape row's empty status means the
        // cancelled rename reported nothing.
        statusLabel(*w)->clear();
        QTest::mouseDClick(bar(), Qt::LeftButton, Qt::NoModifier, bar()->tabRect(0).center());
        QLineEdit *editor = nameEditor();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("Data"));
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key(key));
        QCOMPARE(tabTexts(), tabs);
        QCOMPARE(status(*w), statusText);
        // The editor is looked up afresh, since the pointer taken before the key press may no
        // longer be valid once the rename has ended.
        QCOMPARE(bool(nameEditor()), editorStays);
        bar()->setCurrentIndex(1);
        QCOMPARE(model(*w).raw(0, 0), formula);
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("5"));
        QCOMPARE(shown(*w, 0, 1), QStringLiteral("10"));
    }

    void deleteAsksThenLeavesRefErrorsUntilUndone_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("sum");
        QTest::newRow("delete") << "Delete" << QStringList{"Sums"} << "#REF!";
        QTest::newRow("cancel") << "Cancel" << QStringList{"Data", "Sums"} << "5";
    }
    void deleteAsksThenLeavesRefErrorsUntilUndone()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, tabs);
        QFETCH(QString, sum);
        loadTwoSheets();
        QString asked;
        // Set up before the menu pick because the question is modal and holds up the code that
        // opened it. If no message box comes, asked stays empty and the comparison of its text
        // fails.
        whenModal(this, [&asked, answer](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            asked = box->text();
            // Button labels may carry a & marking the shortcut letter, so it is removed before
            // comparing. The removal works on a returned copy and leaves the label as it is.
            for (QAbstractButton *b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == answer)
                    b->click();
        });
        pickFromMenu(0, QStringLiteral("Delete…"));
        QCOMPARE(asked, QStringLiteral("Delete the sheet \u201CData\u201D?"));
        QCOMPARE(tabTexts(), tabs);
        // Sums stands at index 0 once Data is deleted and at 1 after a cancel, so its place is
        // taken from the expected tabs.
        bar()->setCurrentIndex(tabs.indexOf(QStringLiteral("Sums")));
        QCOMPARE(shown(*w, 0, 0), sum);
        if (answer == QLatin1String("Delete")) {
            QCOMPARE(model(*w).raw(0, 0), QStringLiteral("=#REF!+#REF!"));
            w->undo();
            QCOMPARE(tabTexts(), (QStringList{"Data", "Sums"}));
            bar()->setCurrentIndex(1);
            QCOMPARE(model(*w).raw(0, 0), QStringLiteral("=Data!A1+Data!B1"));
            QCOMPARE(shown(*w, 0, 0), QStringLiteral("5"));
        }
    }

    void theLastSheetIsNotDeleted()
    {
        bool asked = false;
        // Should a question appear after all, closing it keeps the test from hanging, and the flag
        // then makes it fail.
        whenModal(
            this,
            [&asked](QWidget *modal) {
                asked = true;
                modal->close();
            },
            20);
        // Emitting the request directly tests the window's own refusal, whether or not the tab
        // menu would offer Delete for a single sheet.
        emit w->findChild<SheetTabs *>()->deleteRequested(0);
        QCOMPARE(status(*w), QStringLiteral("  A workbook keeps at least one sheet"));
        QVERIFY(!asked);
        QCOMPARE(tabTexts(), QStringList{"Sheet1"});
    }

    void dragAndMenuReorderAsSteps()
    {
        loadTwoSheets();
        button(*w, QStringLiteral("Add sheet"))->click(); // Sheet3
        drag(0, 2);
        // Waits for the model, which may take over the new order only after the mouse release has
        // been handled.
        QTRY_COMPARE(model(*w).sheetNames(), (QStringList{"Sums", "Sheet3", "Data"}));
        QCOMPARE(tabTexts(), model(*w).sheetNames());
        QCOMPARE(status(*w), QStringLiteral("  Moved the sheet"));
        // Formulas read the sheet by name wherever it stands.
        bar()->setCurrentIndex(0);
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("5"));

        pickFromMenu(2, QStringLiteral("Move left"));
        QCOMPARE(tabTexts(), (QStringList{"Sums", "Data", "Sheet3"}));
        // Takes back only the menu move. The next undo returns Data from the end to the front at
        // once, so a drag across two tabs is a single step.
        w->undo();
        QCOMPARE(tabTexts(), (QStringList{"Sums", "Sheet3", "Data"}));
        w->undo();
        QCOMPARE(tabTexts(), (QStringList{"Data", "Sums", "Sheet3"}));
    }

    void ctrlPageKeysSwitchSheetsWithinTheWorkbook()
    {
        loadTwoSheets();
        button(*w, QStringLiteral("Add sheet"))->click();
        bar()->setCurrentIndex(0);
        grid(*w)->setFocus();
        // Each pair is a key and the sheet expected after it. The repeated 2 and the repeated 0
        // check that the keys stop at the last and first sheet instead of wrapping round.
        const QList<std::pair<Qt::Key, int>> presses{{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2},
                                                     {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 1},
                                                     {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0}};
        for (const auto &[key, sheet] : presses) {
            QTest::keyClick(grid(*w), key, Qt::ControlModifier);
            QCOMPARE(model(*w).currentSheet(), sheet);
            QCOMPARE(bar()->currentIndex(), sheet);
        }
    }

    // Typing in a cell or in the formula bar, then showing another sheet: the text goes to the
    // cell it was typed for, on the sheet it was typed on, and nothing reaches the other sheet.
    void anEditUnderWayStaysOnItsSheet_data()
    {
        QTest::addColumn<bool>("inCell");
        QTest::addColumn<bool>("byClick");
        QTest::newRow("in the cell, a click on a tab") << true << true;
        QTest::newRow("in the cell, Ctrl+PageDown") << true << false;
        QTest::newRow("in the formula bar, a click on a tab") << false << true;
        QTest::newRow("in the formula bar, Ctrl+PageDown") << false << false;
    }
    void anEditUnderWayStaysOnItsSheet()
    {
        QFETCH(bool, inCell);
        QFETCH(bool, byClick);
        loadTwoSheets();
        grid(*w)->setCurrentCell(2, 0);
        QLineEdit *editor = nullptr;
        if (inCell) {
            grid(*w)->setFocus();
            QTest::keyClick(grid(*w), Qt::Key_T); // a key on the grid opens the cell's editor
            const auto editors = grid(*w)->viewport()->findChildren<QLineEdit *>();
            for (QLineEdit *e : editors)
                if (e->isVisible())
                    editor = e;
            QVERIFY(editor);
            // The key that opened the editor is kept as its first letter, so only the rest is
            // typed to make "typed".
            QTest::keyClicks(editor, QStringLiteral("yped"));
        } else {
            for (QLineEdit *e : w->findChildren<QLineEdit *>())
                if (e->accessibleName() == QLatin1String("Cell contents"))
                    editor = e;
            editor->setFocus();
            editor->setText(QStringLiteral("typed"));
        }
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("typed"));
        if (byClick)
            QTest::mouseClick(bar(), Qt::LeftButton, Qt::NoModifier, bar()->tabRect(1).center());
        else
            QTest::keyClick(editor, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(model(*w).currentSheet(), 1);
        // Whatever still has the focus, Enter now commits nothing to this sheet.
        if (QWidget *focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(model(*w).raw(2, 0), QString());
        // Reads A3 of sheet 0 while sheet 1 is the one on show, so the check does not depend on
        // switching back.
        QCOMPARE(model(*w).shownOn(0, 2, 0), QStringLiteral("typed"));
    }

    void cutPastedOnAnotherSheetIsCopied()
    {
        loadTwoSheets();
        grid(*w)->setCurrentCell(0, 0);
        // The cut cells keep their contents until a paste moves them, which is why A1 of Data can
        // still show 2 after the paste on Sums.
        w->cutSelection();
        bar()->setCurrentIndex(1);
        grid(*w)->setCurrentCell(4, 0);
        w->paste();
        QCOMPARE(shown(*w, 4, 0), QStringLiteral("2"));
        QVERIFY(status(*w).endsWith(QLatin1String("so these were copied")));
        bar()->setCurrentIndex(0);
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("2"));
        QCOMPARE(shown(*w, 4, 0), QString());
        // Back on its own sheet the cut still moves its cells.
        grid(*w)->setCurrentCell(3, 3);
        // The earlier paste on Sums did not use up the cut: this one moves the 2 from A1 to D4 and
        // empties A1.
        w->paste();
        QCOMPARE(shown(*w, 3, 3), QStringLiteral("2"));
        QCOMPARE(shown(*w, 0, 0), QString());
    }
};

// Supplies a main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestSheetTabs)
#include "tst_sheettabs.moc"
