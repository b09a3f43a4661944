// Sort by the current column and the frozen top row, through the real window: the order of shown
// texts, rows without items, what a recompute undoes, and where the overlay and its row header
// sit while the grid scrolls and resizes.
#include "tests/support/windowfixture.h"

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

namespace {
enum Move { ScrollDown, ScrollRight, ResizeColumn, ResizeWindow, RefreezeAfterScroll };
}

class TestSortFreeze : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    // The overlay's cells lie over the grid's first visible row and its row header over the
    // grid's, labelling the frozen row 1 whatever row is scrolled beneath it.
    void verifyOverlayOverFirstRow() const
    {
        QTableView *overlay = frozenView(*w);
        QVERIFY(overlay);
        const int frame = grid(*w)->frameWidth();
        const int headerWidth = grid(*w)->verticalHeader()->width();
        const int top = frame + grid(*w)->horizontalHeader()->height();
        QTRY_COMPARE(overlay->geometry(),
                     QRect(frame, top, headerWidth + grid(*w)->viewport()->width(), grid(*w)->rowHeight(0)));
        QCOMPARE(overlay->viewport()->mapTo(grid(*w), QPoint()), QPoint(frame + headerWidth, top));
        QCOMPARE(overlay->viewport()->width(), grid(*w)->viewport()->width());
        const QHeaderView *header = overlay->verticalHeader();
        QVERIFY(header->isVisible());
        QCOMPARE(header->mapTo(grid(*w), QPoint()), grid(*w)->verticalHeader()->mapTo(grid(*w), QPoint()));
        QCOMPARE(header->width(), grid(*w)->verticalHeader()->width());
        QCOMPARE(header->logicalIndexAt(header->height() / 2), 0);
        QCOMPARE(overlay->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    // Columns A and B of rows 1 to 4 after sorting by A; "-" is a position without an item.
    void sortOrdersRowsByShownText_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("columnA");
        QTest::addColumn<QStringList>("columnB");
        QTest::addColumn<QString>("message");
        const QList<QStringList> numbers{{"9", "r1"}, {"10", "r2"}, {"abc", "r3"}};
        QTest::newRow("numbers compare as text") << numbers << true << QStringList{"10", "9", "abc", "-"}
                                                 << QStringList{"r2", "r1", "r3", "-"} << "  Sorted A->Z";
        QTest::newRow("descending") << numbers << false << QStringList{"abc", "9", "10", "-"}
                                    << QStringList{"r3", "r1", "r2", "-"} << "  Sorted Z->A";
        const QList<QStringList> gaps{{"b", "r1"}, {"", "r2"}, {"a", "r3"}, {"", "r4"}};
        QTest::newRow("rows without an item go last") << gaps << true << QStringList{"a", "b", "-", "-"}
                                                      << QStringList{"r3", "r1", "r2", "r4"} << "  Sorted A->Z";
        QTest::newRow("rows without an item go last descending too")
            << gaps << false << QStringList{"b", "a", "-", "-"} << QStringList{"r1", "r3", "r2", "r4"}
            << "  Sorted Z->A";
        QTest::newRow("case-sensitive") << QList<QStringList>{{"b"}, {"B"}, {"a"}} << true
                                        << QStringList{"B", "a", "b", "-"} << QStringList{"-", "-", "-", "-"}
                                        << "  Sorted A->Z";
        QTest::newRow("formulas sort by their result")
            << QList<QStringList>{{"=1+1", "two"}, {"1", "one"}} << true << QStringList{"1", "2", "-", "-"}
            << QStringList{"one", "two", "-", "-"} << "  Sorted A->Z";
    }
    void sortOrdersRowsByShownText()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(bool, ascending);
        QFETCH(QStringList, columnA);
        QFETCH(QStringList, columnB);
        QFETCH(QString, message);
        load(*w, sheet);
        const SheetModel::Map before = model(*w).cells();
        grid(*w)->setCurrentCell(0, 0);
        button(*w, ascending ? QStringLiteral("Sort ascending") : QStringLiteral("Sort descending"))->click();
        QCOMPARE(shownColumn(*w, 0, 4), columnA);
        QCOMPARE(shownColumn(*w, 1, 4), columnB);
        QCOMPARE(status(*w), message);
        QCOMPARE(model(*w).cells(), before);
        QVERIFY(model(*w).undoStack().isEmpty());
    }

    void sortNeedsACurrentColumn()
    {
        load(*w, {{"b"}, {"a"}});
        grid(*w)->setCurrentCell(-1, -1);
        button(*w, QStringLiteral("Sort ascending"))->click();
        button(*w, QStringLiteral("Sort descending"))->click();
        QCOMPARE(shownColumn(*w, 0, 2), (QStringList{"b", "a"}));
        QVERIFY(status(*w).isEmpty());
    }

    void recomputeAfterSortPutsTextsBackAndStylesStayMoved()
    {
        load(*w, {{"b"}, {"a"}});
        grid(*w)->item(0, 0)->setBackground(Qt::yellow);
        grid(*w)->setCurrentCell(0, 0);
        w->sortCurrentColumn(Qt::AscendingOrder);
        QCOMPARE(grid(*w)->item(1, 0)->background().color(), QColor(Qt::yellow));
        type(*w, 5, 5, QStringLiteral("x"));
        QCOMPARE(shownColumn(*w, 0, 2), (QStringList{"b", "a"}));
        QCOMPARE(grid(*w)->item(1, 0)->background().color(), QColor(Qt::yellow));
        QCOMPARE(grid(*w)->item(0, 0)->background().style(), Qt::NoBrush);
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
        if (QTest::currentTestFailed())
            return;

        // Shared model: an edit of row 1 is in the overlay at once.
        type(*w, 0, 2, QStringLiteral("=40+2"));
        QCOMPARE(overlay->model()->index(0, 2).data().toString(), QStringLiteral("42"));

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
            w->toggleFreeze();
            horizontal->setValue(7);
            w->toggleFreeze();
            break;
        }
        verifyOverlayOverFirstRow();
        if (QTest::currentTestFailed())
            return;
        QTableView *overlay = frozenView(*w);
        QCOMPARE(overlay->horizontalScrollBar()->value(), horizontal->value());
        QCOMPARE(overlay->columnViewportPosition(3), grid(*w)->columnViewportPosition(3));
        QCOMPARE(overlay->columnWidth(3), grid(*w)->columnWidth(3));
        QCOMPARE(overlay->rowViewportPosition(0), 0);
        if (move == ScrollRight || move == RefreezeAfterScroll)
            QVERIFY(horizontal->value() > 0);
        if (move == ResizeColumn)
            QCOMPARE(overlay->columnWidth(3), 217);
    }
};

QTEST_MAIN(TestSortFreeze)
#include "tst_sortfreeze.moc"
