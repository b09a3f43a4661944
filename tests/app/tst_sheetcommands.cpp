// Building a sheet as spreadsheet users do, through the real window and the keys, mouse and menus
// they use: fill down and right and the fill handle, rows and columns inserted and deleted from the
// right-click menu and the keys, find and replace, and the selection rules (Ctrl and Shift with the
// arrows, Ctrl+End, Ctrl+A) that decide which cells a command acts on.
#include "sheet/sheetitemmodel.h"
#include "tests/support/windowfixture.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

class TestSheetCommands : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    QWidget *sheet() const { return grid(*w); }
    QWidget *cells() const { return grid(*w)->viewport(); }

    QPoint centreOf(int row, int col) const
    {
        return grid(*w)->visualRect(grid(*w)->model()->index(row, col)).center();
    }

    // A right click on a cell, as the platform delivers it.
    void rightClick(int row, int col)
    {
        const QPoint at = centreOf(row, col);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cells()->mapToGlobal(at));
        QApplication::sendEvent(cells(), &event);
    }

    // Picks the item of the next menu that opens, by its text.
    void chooseFromMenu(const QString &text)
    {
        QTimer::singleShot(50, w.get(), [text] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->text() == text) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
    }

    QStringList column(int col, int rows) const
    {
        QStringList texts;
        for (int r = 0; r < rows; ++r)
            texts << model(*w).raw(r, col);
        return texts;
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init()
    {
        w = std::make_unique<MainWindow>();
        QVERIFY(showForKeys(*w));
    }
    void cleanup() { w.reset(); }

    // A column of twenty formulas from one formula and one fill.
    void fillDownBuildsAColumnOfFormulas()
    {
        QList<QStringList> rows;
        for (int r = 0; r < 20; ++r)
            rows << QStringList{QString::number(r + 1)};
        rows[0] << QStringLiteral("=A1*2");
        load(*w, rows);
        grid(*w)->selectArea(QRect(1, 0, 1, 20));
        QTest::keyClick(sheet(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(model(*w).raw(19, 1), QStringLiteral("=A20*2"));
        QCOMPARE(shown(*w, 19, 1), QStringLiteral("40"));
        QCOMPARE(model(*w).undoStack().size(), 1);

        grid(*w)->selectArea(QRect(1, 0, 3, 1));
        QTest::keyClick(sheet(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(model(*w).raw(0, 3), QStringLiteral("=C1*2"));
        w->undo();
        w->undo();
        QCOMPARE(model(*w).raw(19, 1), QString());
    }

    // Dragging the handle at the selection's corner continues a series of numbers.
    void theFillHandleContinuesASeries()
    {
        load(*w, {{"10"}, {"20"}});
        grid(*w)->selectArea(QRect(0, 0, 1, 2));
        QApplication::processEvents();
        const QRect corner = grid(*w)->visualRect(grid(*w)->model()->index(1, 0));
        const QPoint handle = corner.bottomRight();
        QTest::mousePress(cells(), Qt::LeftButton, Qt::NoModifier, handle);
        QMouseEvent move(QEvent::MouseMove, centreOf(4, 0), cells()->mapToGlobal(centreOf(4, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells(), &move);
        QTest::mouseRelease(cells(), Qt::LeftButton, Qt::NoModifier, centreOf(4, 0));
        QCOMPARE(column(0, 6), (QStringList{"10", "20", "30", "40", "50", ""}));
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{QRect(0, 0, 1, 5)});
        QCOMPARE(model(*w).undoStack().size(), 1);
    }

    // The right-click menu's row commands; a sum over the rows follows them.
    void rowsInsertedAndDeletedFromTheMenu()
    {
        load(*w, {{"1"}, {"2"}, {"3"}, {"=SUM(A1:A3)"}});
        grid(*w)->setCurrentCell(1, 0);
        chooseFromMenu(QStringLiteral("Insert row above"));
        rightClick(1, 0);
        QCOMPARE(model(*w).raw(4, 0), QStringLiteral("=SUM(A1:A4)"));
        type(*w, 1, 0, QStringLiteral("10"));
        QCOMPARE(shown(*w, 4, 0), QStringLiteral("16"));
        QCOMPARE(status(*w), QStringLiteral("  Edited"));

        grid(*w)->setCurrentCell(2, 0); // the row of 2
        chooseFromMenu(QStringLiteral("Delete row"));
        rightClick(2, 0);
        QCOMPARE(model(*w).raw(3, 0), QStringLiteral("=SUM(A1:A3)"));
        QCOMPARE(shown(*w, 3, 0), QStringLiteral("14"));

        // The row header's menu acts on the row clicked.
        QHeaderView *rows = grid(*w)->verticalHeader();
        const QPoint first(rows->width() / 2, rows->sectionViewportPosition(0) + rows->sectionSize(0) / 2);
        chooseFromMenu(QStringLiteral("Delete row"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, first, rows->viewport()->mapToGlobal(first));
        QApplication::sendEvent(rows->viewport(), &event);
        QCOMPARE(model(*w).raw(2, 0), QStringLiteral("=SUM(A1:A2)"));
        QCOMPARE(model(*w).undoStack().size(), 4);
    }

    // Ctrl++ and Ctrl+- act on whole selected rows or columns, as many as are selected; a formula
    // that read a deleted row shows #REF!; an insert that would push data off the sheet is refused.
    void insertAndDeleteKeysOnWholeLines()
    {
        load(*w, {{"1", "=A3"}, {"2"}, {"3"}});
        grid(*w)->selectArea(QRect(0, 0, Geometry::kColumns, 1));
        QTest::keyClick(sheet(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(model(*w).raw(1, 1), QStringLiteral("=A4"));
        QCOMPARE(status(*w), QStringLiteral("  Inserted 1 row(s)"));

        grid(*w)->selectArea(QRect(0, 3, Geometry::kColumns, 1)); // the row of 3
        QTest::keyClick(sheet(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(model(*w).raw(1, 1), QStringLiteral("=#REF!"));
        QCOMPARE(shown(*w, 1, 1), QStringLiteral("#REF!"));

        grid(*w)->selectArea(QRect(1, 0, 2, Geometry::kRows)); // columns B and C
        QTest::keyClick(sheet(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(model(*w).raw(1, 3), QStringLiteral("=#REF!"));
        QCOMPARE(status(*w), QStringLiteral("  Inserted 2 column(s)"));

        type(*w, Geometry::kRows - 1, 0, QStringLiteral("last row"));
        grid(*w)->selectArea(QRect(0, 5, Geometry::kColumns, 1));
        const QJsonObject before = model(*w).workbook();
        QTest::keyClick(sheet(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(status(*w),
                 QStringLiteral("  Not inserted: rows with data would be pushed off the bottom of the sheet"));
        QCOMPARE(model(*w).workbook(), before);

        // Without whole rows or columns selected the keys zoom instead, and change no cell.
        grid(*w)->selectArea(QRect(0, 0, 2, 2));
        const QJsonObject unchanged = model(*w).workbook();
        QTest::keyClick(sheet(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(grid(*w)->zoom(), 90);
        QCOMPARE(model(*w).workbook(), unchanged);
        QTest::keyClick(sheet(), Qt::Key_0, Qt::ControlModifier);
    }

    // Ctrl and an arrow go to the edge of the data and take the selection with them, so Delete
    // clears the cell the cursor is on, not the one it left.
    void ctrlArrowsMoveTheSelectionToTheEdgeOfTheData_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("to");
        // Row 1: a b c _ _ f, then nothing to the sheet's edge.
        QTest::newRow("to the end of a run") << QPoint(0, 0) << int(Qt::Key_Right) << QPoint(2, 0);
        QTest::newRow("to the next filled cell") << QPoint(2, 0) << int(Qt::Key_Right) << QPoint(5, 0);
        QTest::newRow("to the sheet's edge") << QPoint(5, 0) << int(Qt::Key_Right) << QPoint(25, 0);
        QTest::newRow("back to the start of a run") << QPoint(2, 0) << int(Qt::Key_Left) << QPoint(0, 0);
        QTest::newRow("down an empty column") << QPoint(3, 0) << int(Qt::Key_Down) << QPoint(3, 49);
    }
    void ctrlArrowsMoveTheSelectionToTheEdgeOfTheData()
    {
        QFETCH(QPoint, from);
        QFETCH(int, key);
        QFETCH(QPoint, to);
        load(*w, {{"a", "b", "c", "", "", "f"}});
        grid(*w)->selectArea(QRect(from, QSize(1, 1)));
        QTest::keyClick(sheet(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), to);
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{QRect(to, QSize(1, 1))});
        const QString left = model(*w).raw(from.y(), from.x());
        QTest::keyClick(sheet(), Qt::Key_Delete);
        QCOMPARE(model(*w).raw(from.y(), from.x()), left);
        QCOMPARE(model(*w).raw(to.y(), to.x()), QString());
    }

    void shiftExtendsAndCtrlEndFindsTheLastCell()
    {
        load(*w, {{"1", "2", "3"}, {"4"}, {"", "", "", "x"}});
        grid(*w)->selectArea(QRect(0, 0, 1, 1));
        QTest::keyClick(sheet(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{QRect(0, 0, 3, 1)});
        QTest::keyClick(sheet(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{QRect(0, 0, 3, 2)});
        QTest::keyClick(sheet(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), QPoint(3, 2));
        QTest::keyClick(sheet(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(grid(*w)->selectedAreas(), QList<QRect>{QRect(0, 0, Geometry::kColumns, Geometry::kRows)});
    }

    // Every style key acts on every selected cell, and nothing outside the selection.
    void styleKeysActOnTheSelection_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("property");
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << "bold";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << "italic";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << "underline";
    }
    void styleKeysActOnTheSelection()
    {
        QFETCH(int, key);
        QFETCH(QString, property);
        load(*w, {{"a", "b"}, {"c", "d"}});
        grid(*w)->selectArea(QRect(0, 0, 2, 1));
        QTest::keyClick(sheet(), Qt::Key(key), Qt::ControlModifier);
        for (int col = 0; col < 2; ++col) {
            const QFont font = cellData(*w, 0, col, Qt::FontRole).value<QFont>();
            QVERIFY(property == QLatin1String("bold")         ? font.bold()
                        : property == QLatin1String("italic") ? font.italic()
                                                              : font.underline());
            QVERIFY(!cellData(*w, 1, col, Qt::FontRole).isValid());
        }
    }

    // Ctrl+F finds across the sheet, Enter goes on and wraps; Ctrl+H replaces all as one step.
    void findAndReplaceThroughTheBar()
    {
        load(*w, {{"apple", "x"}, {"", "Apple pie"}, {"pear", "=\"apple\""}});
        grid(*w)->setCurrentCell(0, 0);
        QTest::keyClick(sheet(), Qt::Key_F, Qt::ControlModifier);
        QLineEdit *field = nullptr;
        const auto fields = w->findChildren<QLineEdit *>();
        for (QLineEdit *f : fields)
            if (f->accessibleName() == QLatin1String("Find"))
                field = f;
        QVERIFY(field && field->isVisible());
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("apple"));
        QCOMPARE(status(*w), QStringLiteral("  3 cell(s) match"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), QPoint(1, 1));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), QPoint(1, 2));
        QTest::keyClick(field, Qt::Key_Return); // round to the first
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), QPoint(0, 0));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(QPoint(grid(*w)->currentColumn(), grid(*w)->currentRow()), QPoint(1, 2));

        grid(*w)->setFocus();
        QTest::keyClick(sheet(), Qt::Key_H, Qt::ControlModifier);
        QLineEdit *with = nullptr;
        for (QLineEdit *f : fields)
            if (f->accessibleName() == QLatin1String("Replace with"))
                with = f;
        QVERIFY(with && with->isVisible());
        QTest::keyClicks(with, QStringLiteral("plum"));
        QPushButton *all = nullptr;
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Replace all"))
                all = b;
        QVERIFY(all);
        all->click();
        QCOMPARE(status(*w), QStringLiteral("  Replaced 2"));
        QCOMPARE(model(*w).raw(0, 0), QStringLiteral("plum"));
        QCOMPARE(model(*w).raw(1, 1), QStringLiteral("plum pie"));
        QCOMPARE(model(*w).raw(2, 1), QStringLiteral("=\"apple\"")); // a value shown, not a text written
        QCOMPARE(model(*w).undoStack().size(), 1);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
    }
};

QTEST_MAIN(TestSheetCommands)
#include "tst_sheetcommands.moc"
