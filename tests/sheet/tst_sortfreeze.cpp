// Sort by the current column and the frozen top row, through the real window: the order rows take,
// which rows a sort takes, what an edit after a sort does, and where the overlay and its row
// header sit while the grid scrolls and resizes.
#include "tests/support/windowfixture.h"

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

namespace {
// The data rows of overlayFollowsTheGrid carry these values cast to int, and the switch there
// turns each into one action before the shared overlay checks run.
enum Move { ScrollDown, ScrollRight, ResizeColumn, ResizeWindow, RefreezeAfterScroll };
}

// Data rows name a starting sheet or an action, and the tests drive the window through its
// buttons, scroll bars and cells. Sort tests compare shown text, status and raw cells; freeze
// tests compare the overlay with the grid in the grid's coordinates.
class TestSortFreeze : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Qt Test runs init and cleanup around each data row, so no sort, undo step or frozen row
    // carries over to the next one.
    std::unique_ptr<MainWindow> w;

    // The overlay's cells lie over the grid's first visible row and its row header over the
    // grid's, labelling the frozen row 1 whatever row is scrolled beneath it.
    void verifyOverlayOverFirstRow() const
    {
        QTableView *overlay = frozenView(*w);
        QVERIFY(overlay);
        // The overlay is a child of the grid itself, not of its viewport, so its expected position
        // has to count the grid's frame and the column header's height.
        const int frame = grid(*w)->frameWidth();
        const int headerWidth = grid(*w)->verticalHeader()->width();
        const int top = frame + grid(*w)->horizontalHeader()->height();
        // Retries because the geometry may settle only once pending resize and layout events have
        // run; the comparisons below are made once and rely on that.
        QTRY_COMPARE(overlay->geometry(),
                     QRect(frame, top, headerWidth + grid(*w)->viewport()->width(), grid(*w)->rowHeight(0)));
        QCOMPARE(overlay->viewport()->mapTo(grid(*w), QPoint()), QPoint(frame + headerWidth, top));
        QCOMPARE(overlay->viewport()->width(), grid(*w)->viewport()->width());
        const QHeaderView *header = overlay->verticalHeader();
        QVERIFY(header->isVisible());
        QCOMPARE(header->mapTo(grid(*w), QPoint()), grid(*w)->verticalHeader()->mapTo(grid(*w), QPoint()));
        QCOMPARE(header->width(), grid(*w)->verticalHeader()->width());
        // The overlay's header is one row tall, so half its height falls inside the row it shows.
        // That must be row 0 even when the grid's own header has scrolled on to another row.
        QCOMPARE(header->logicalIndexAt(header->height() / 2), 0);
        QCOMPARE(overlay->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    }

private slots:
    // Runs once before the first init, so the settings paths are redirected before any window is
    // built.
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    // Columns A and B of rows 1 to 4 after sorting by A.
    void sortMovesRowsByValue_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("columnA");
        QTest::addColumn<QStringList>("columnB");
        QTest::addColumn<QString>("message");
        // 9 before 10 proves comparison by value: as text, "10" would come first.
        const QList<QStringList> numbers{{"9", "r1"}, {"10", "r2"}, {"abc", "r3"}};
        QTest::newRow("numbers by value, before texts") << numbers << true << QStringList{"9", "10", "abc", ""}
                                                        << QStringList{"r1", "r2", "r3", ""} << "  Sorted A->Z";
        QTest::newRow("descending") << numbers << false << QStringList{"abc", "10", "9", ""}
                                    << QStringList{"r3", "r2", "r1", ""} << "  Sorted Z->A";
        // Rows 2 and 4 are empty only in column A. Their text in B keeps them in the block and
        // shows that they stay in the order r2, r4 in both directions.
        const QList<QStringList> gaps{{"b", "r1"}, {"", "r2"}, {"a", "r3"}, {"", "r4"}};
        QTest::newRow("empty cells go last")
            << gaps << true << QStringList{"a", "b", "", ""} << QStringList{"r3", "r1", "r2", "r4"} << "  Sorted A->Z";
        QTest::newRow("empty cells go last descending too")
            << gaps << false << QStringList{"b", "a", "", ""} << QStringList{"r1", "r3", "r2", "r4"} << "  Sorted Z->A";
        QTest::newRow("case ignored, ties keep their order")
            << QList<QStringList>{{"b", "1"}, {"B", "2"}, {"a", "3"}} << true << QStringList{"a", "b", "B", ""}
            << QStringList{"3", "1", "2", ""} << "  Sorted A->Z";
        QTest::newRow("formulas sort by their result")
            << QList<QStringList>{{"=1+1", "two"}, {"1", "one"}} << true << QStringList{"1", "2", "", ""}
            << QStringList{"one", "two", "", ""} << "  Sorted A->Z";
        // One value of each kind gives the ascending order of kinds: number, text, truth value,
        // error.
        QTest::newRow("numbers, texts, truth values, errors")
            << QList<QStringList>{{"=1/0", "e"}, {"TRUE", "t"}, {"x", "s"}, {"-3", "n"}} << true
            << QStringList{"-3", "x", "TRUE", "#DIV/0!"} << QStringList{"n", "s", "t", "e"} << "  Sorted A->Z";
        // Sorted as data, "Item" would land between "bread" and "tea"; staying first shows that
        // the row was left out of the sort.
        QTest::newRow("a header row stays on top")
            << QList<QStringList>{{"Item", "Cost"}, {"tea", "30"}, {"bread", "20"}} << true
            << QStringList{"Item", "bread", "tea", ""} << QStringList{"Cost", "20", "30", ""} << "  Sorted A->Z";
    }
    void sortMovesRowsByValue()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(bool, ascending);
        QFETCH(QStringList, columnA);
        QFETCH(QStringList, columnB);
        QFETCH(QString, message);
        load(*w, sheet);
        grid(*w)->setCurrentCell(1, 0);
        // button() matches the whole tool tip, so a reworded tip has to be changed here too.
        button(*w, ascending ? QStringLiteral("Sort ascending") : QStringLiteral("Sort descending"))->click();
        QCOMPARE(shownColumn(*w, 0, 4), columnA);
        QCOMPARE(shownColumn(*w, 1, 4), columnB);
        QCOMPARE(status(*w), message);
        // The data moved, as one step that undo takes back; rows already in order stay untouched.
        const bool moved = model(*w).cells() != cellsOf(sheet);
        // "numbers by value" is already in order, so moved is false there and neither an unsaved
        // change nor an undo step may appear. Its descending twin moves rows and must add exactly
        // one step.
        QCOMPARE(w->hasUnsavedChanges(), moved);
        QCOMPARE(model(*w).undoStack().size(), moved ? 1 : 0);
        w->undo();
        QCOMPARE(model(*w).cells(), cellsOf(sheet));
    }

    // Only the block of data around the current cell moves: what an empty row or column parts
    // from it stays, and a selected rectangle of rows is sorted alone.
    void sortTakesTheBlockAroundTheCellOrTheSelection()
    {
        // Column C is empty and parts D from A:B; the empty fourth row parts "0" from the three
        // rows above it.
        load(*w, {{"3", "c", "", "z"}, {"1", "a", "", "y"}, {"2", "b", "", "x"}, {}, {"0", "below"}});
        grid(*w)->setCurrentCell(0, 0);
        w->sortCurrentColumn(Qt::AscendingOrder);
        QCOMPARE(shownColumn(*w, 0, 5), (QStringList{"1", "2", "3", "", "0"}));
        QCOMPARE(shownColumn(*w, 1, 5), (QStringList{"a", "b", "c", "", "below"}));
        QCOMPARE(shownColumn(*w, 3, 3), (QStringList{"z", "y", "x"}));

        grid(*w)->selectArea(QRect(3, 0, 1, 2)); // D1:D2
        w->sortCurrentColumn(Qt::AscendingOrder);
        // "x" in D3 would sort first, but it lies outside the selected D1:D2 and so stays third.
        QCOMPARE(shownColumn(*w, 3, 3), (QStringList{"y", "z", "x"}));
    }

    void sortNeedsACurrentColumn()
    {
        load(*w, {{"b"}, {"a"}});
        // Row and column -1 leave the grid without a current cell, so neither button has a column
        // to sort by.
        grid(*w)->setCurrentCell(-1, -1);
        button(*w, QStringLiteral("Sort ascending"))->click();
        button(*w, QStringLiteral("Sort descending"))->click();
        QCOMPARE(shownColumn(*w, 0, 2), (QStringList{"b", "a"}));
        QVERIFY(status(*w).isEmpty());
    }

    // After a sort the value a user types lands where they typed it, and styles move with their row.
    void anEditAfterASortLandsWhereItWasTyped()
    {
        load(*w, {{"b", "2"}, {"a", "1"}});
        model(*w).setFill({QRect(0, 0, 2, 1)}, 0xFFFF00); // the row of "b"
        grid(*w)->setCurrentCell(0, 0);
        w->sortCurrentColumn(Qt::AscendingOrder);
        QCOMPARE(shownColumn(*w, 0, 2), (QStringList{"a", "b"}));
        // The fill covered A1:B1, so finding it in B2 shows that it moved with the whole row of
        // "b", not just with the sorted column.
        QCOMPARE(cellData(*w, 1, 1, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
        QVERIFY(!cellData(*w, 0, 0, Qt::BackgroundRole).isValid());
        type(*w, 0, 1, QStringLiteral("typed"));
        QCOMPARE(shownColumn(*w, 0, 2), (QStringList{"a", "b"}));
        QCOMPARE(shownColumn(*w, 1, 2), (QStringList{"typed", "2"}));
        // Reads the raw cell as well as the shown text: an order kept only in the view could show
        // "typed" in the first row yet store it under B2.
        QCOMPARE(model(*w).cells().value(QStringLiteral("B1")), QStringLiteral("typed"));
    }

    void overlayIsConfiguredOverTheGridsModel()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        button(*w, QStringLiteral("Freeze/unfreeze the top row while scrolling"))->click();
        QTableView *overlay = frozenView(*w);
        QVERIFY(overlay);
        QCOMPARE(status(*w), QStringLiteral("  Top row frozen"));
        QCOMPARE(overlay->parentWidget(), grid(*w));
        QCOMPARE(overlay->model(), grid(*w)->model());
        QCOMPARE(overlay->focusPolicy(), Qt::NoFocus);
        QVERIFY(overlay->horizontalHeader()->isHidden());
        QCOMPARE(overlay->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(overlay->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(overlay->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(overlay->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(overlay->styleSheet(),
                 QStringLiteral("QTableView { border: none; border-bottom: 2px solid #107c41; background: #f4f8f5; }"));
        QVERIFY(!overlay->isRowHidden(0));
        QVERIFY(overlay->isRowHidden(1));
        QVERIFY(overlay->isRowHidden(49));
        QVERIFY(overlay->isVisible());
        verifyOverlayOverFirstRow();
        // A failed check inside the helper returns only from the helper, so the caller has to ask
        // and stop by itself.
        if (QTest::currentTestFailed())
            return;

        // Shared model: an edit of row 1 is in the overlay at once.
        type(*w, 0, 2, QStringLiteral("=40+2"));
        QCOMPARE(overlay->model()->index(0, 2).data().toString(), QStringLiteral("42"));

        // QPointer turns null when the overlay is destroyed. The lookup must come back empty at
        // once, while the destruction itself may wait for the event loop.
        QPointer<QTableView> old = overlay;
        button(*w, QStringLiteral("Freeze/unfreeze the top row while scrolling"))->click();
        QVERIFY(!frozenView(*w));
        QCOMPARE(status(*w), QStringLiteral("  Top row unfrozen"));
        QTRY_VERIFY(!old);
    }

    void overlayFollowsTheGrid_data()
    {
        QTest::addColumn<int>("move");
        QTest::newRow("scroll down") << int(ScrollDown);
        QTest::newRow("scroll right") << int(ScrollRight);
        QTest::newRow("resize a column") << int(ResizeColumn);
        QTest::newRow("resize the window") << int(ResizeWindow);
        QTest::newRow("freeze again after scrolling sideways") << int(RefreezeAfterScroll);
    }
    void overlayFollowsTheGrid()
    {
        QFETCH(int, move);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QScrollBar *horizontal = grid(*w)->horizontalScrollBar();
        w->toggleFreeze();
        const int widthBefore = frozenView(*w)->width();
        switch (move) {
        case ScrollDown:
            // The value counts rows here: at 20 the grid's top row is index 20, which rowAt(0)
            // confirms before the overlay is checked.
            grid(*w)->verticalScrollBar()->setValue(20);
            QCOMPARE(grid(*w)->rowAt(0), 20); // the grid's own header now reads 21 there
            break;
        case ScrollRight:
            horizontal->setValue(5);
            break;
        case ResizeColumn:
            grid(*w)->setColumnWidth(3, 217);
            break;
        case ResizeWindow:
            w->resize(700, 420);
            QTRY_VERIFY(grid(*w)->viewport()->width() < widthBefore);
            break;
        case RefreezeAfterScroll:
            // Unfreezes, scrolls while there is no overlay, then freezes again. The new overlay
            // has seen no scroll, so it must take its starting position from the grid.
            w->toggleFreeze();
            horizontal->setValue(7);
            w->toggleFreeze();
            break;
        }
        verifyOverlayOverFirstRow();
        if (QTest::currentTestFailed())
            return;
        // Looked up after the switch because freezing again replaces the overlay; a pointer taken
        // earlier would be stale.
        QTableView *overlay = frozenView(*w);
        QCOMPARE(overlay->horizontalScrollBar()->value(), horizontal->value());
        // Depends on the scroll position and on the widths of the columns before it, so a mismatch
        // in either shows up here.
        QCOMPARE(overlay->columnViewportPosition(3), grid(*w)->columnViewportPosition(3));
        QCOMPARE(overlay->columnWidth(3), grid(*w)->columnWidth(3));
        QCOMPARE(overlay->rowViewportPosition(0), 0);
        // Without a scroll range, setValue would be clamped to 0 and the comparisons above would
        // hold without anything having scrolled.
        if (move == ScrollRight || move == RefreezeAfterScroll)
            QVERIFY(horizontal->value() > 0);
        // Equal widths alone would also pass if neither view had changed, so the new width is
        // checked by its number.
        if (move == ResizeColumn)
            QCOMPARE(overlay->columnWidth(3), 217);
    }
};

QTEST_MAIN(TestSortFreeze)
#include "tst_sortfreeze.moc"
