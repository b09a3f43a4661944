// Edit history through the real window: the 100-snapshot limit, what undo and redo restore, the
// styles they drop, and the toolbar actions and window-wide shortcuts that call them.
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace WindowFixture;

// The tests drive the same history in three ways, by direct calls, by toolbar actions and by keys,
// and check the texts, the styles, the status message and the sizes of the two stacks.
class TestEditHistory : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void hundredAndOneEditsLeaveAHundredUndos()
    {
        // Each text differs from the one before, since retyping the same text adds no step. The
        // 101st edit pushes out the oldest snapshot, the one with A1 still empty.
        for (int i = 1; i <= 101; ++i)
            type(*w, 0, 0, QString::number(i));
        QCOMPARE(model(*w).undoStack().size(), 100);
        for (int i = 0; i < 100; ++i)
            w->undo();
        QCOMPARE(status(*w), QStringLiteral("  Undo"));
        // A hundred undos lead back to "1" and not to an empty cell, because the state before the
        // first edit is no longer held.
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("1"));
        QCOMPARE(model(*w).redoStack().size(), 100);

        // With nothing left to undo, the call must leave the cell alone and add nothing to the
        // redo stack.
        w->undo();
        QCOMPARE(status(*w), QStringLiteral("  Nothing to undo"));
        QCOMPARE(model(*w).cells().value(QStringLiteral("A1")), QStringLiteral("1"));
        QCOMPARE(model(*w).redoStack().size(), 100);
    }

    // Each step is "type <text>" into A1, "fmt <word>" on A1, "undo" or "redo".
    void stepsLeaveTheCellAndStatus_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("message");
        QTest::newRow("undo restores the text") << QStringList{"type 1", "type 2", "undo"} << "1"
                                                << ""
                                                << "  Undo";
        QTest::newRow("undo of the first edit empties the cell") << QStringList{"type 1", "undo"} << ""
                                                                 << ""
                                                                 << "  Undo";
        // Three steps are made and the last two undone, which leaves "1" without a format. The
        // first redo brings back percent, the second the text "2".
        QTest::newRow("redo gives back what undo replaced")
            << QStringList{"type 1", "fmt percent", "type 2", "undo", "undo", "redo", "redo"} << "2"
            << "percent"
            << "  Redo";
        // Typing "3" empties the redo stack, so the redo finds nothing and the new text stays.
        QTest::newRow("an edit after undo drops the redo step")
            << QStringList{"type 1", "type 2", "undo", "type 3", "redo"} << "3"
            << ""
            << "  Nothing to redo";
        QTest::newRow("undo of a format keeps the text") << QStringList{"type 0.5", "fmt percent", "undo"} << "0.5"
                                                         << ""
                                                         << "  Undo";
        // The second "type 1" changes nothing and is not recorded, so one undo goes all the way
        // back to the empty cell.
        QTest::newRow("retyping the same text adds no step") << QStringList{"type 1", "type 1", "undo"} << ""
                                                             << ""
                                                             << "  Undo";
        QTest::newRow("empty history changes nothing") << QStringList{"undo"} << ""
                                                       << ""
                                                       << "  Nothing to undo";
    }
    void stepsLeaveTheCellAndStatus()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, raw);
        QFETCH(QString, format);
        QFETCH(QString, message);
        // setFmt() takes no cell and works on the selection, so A1 is made current before the
        // steps run.
        grid(*w)->setCurrentCell(0, 0);
        for (const QString &step : std::as_const(steps)) {
            // Everything after the first space, so "type 0.5" gives "0.5"; "undo" and "redo" have
            // no space and give an empty string. A step that matches none of the first three
            // branches runs as a redo.
            const QString arg = step.section(QLatin1Char(' '), 1);
            if (step.startsWith(QLatin1String("type")))
                type(*w, 0, 0, arg);
            else if (step.startsWith(QLatin1String("fmt")))
                w->setFmt(arg);
            else if (step == QLatin1String("undo"))
                w->undo();
            else
                w->redo();
        }
        QCOMPARE(model(*w).cells().value(QStringLiteral("A1")), raw);
        QCOMPARE(model(*w).formats().value(QStringLiteral("A1")), format);
        QCOMPARE(status(*w), message);
        // Undo and redo share the limit of 100: an undo moves a step from one stack to the other
        // and must not add to the total.
        QVERIFY(model(*w).undoStack().size() + model(*w).redoStack().size() <= 100);
    }

    // A style is a step like a text: undo takes back the newest step and keeps older styles.
    void undoTakesBackStylesStepByStep()
    {
        load(*w, {{"a", "b"}});
        // Three steps on two cells: bold on A1, a fill on B1, then a text in B1. The undos below
        // take them back in reverse, and after each one the older styles must still be there.
        model(*w).toggleBold({QRect(0, 0, 1, 1)});
        model(*w).setFill({QRect(1, 0, 1, 1)}, 0xFFFF00);
        type(*w, 0, 1, QStringLiteral("c"));
        w->undo();
        QCOMPARE(shown(*w, 0, 1), QStringLiteral("b"));
        QCOMPARE(cellData(*w, 0, 1, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
        w->undo();
        // Taking back the fill leaves no background at all, an invalid variant and not a white
        // brush.
        QVERIFY(!cellData(*w, 0, 1, Qt::BackgroundRole).isValid());
        QVERIFY(cellData(*w, 0, 0, Qt::FontRole).value<QFont>().bold());
        w->undo();
        QVERIFY(!cellData(*w, 0, 0, Qt::FontRole).isValid());
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("a"));
    }

    void emptyHistoryLeavesStylesAlone()
    {
        load(*w, {{"a"}});
        model(*w).setFill({QRect(0, 0, 1, 1)}, 0xFFFF00);
        // The first undo takes away the fill and the second finds an empty stack; the first redo
        // brings the fill back and the second finds nothing. The surplus calls must not disturb
        // what the others restored.
        w->undo();
        w->undo();
        w->redo();
        w->redo();
        QCOMPARE(cellData(*w, 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
        QCOMPARE(status(*w), QStringLiteral("  Nothing to redo"));
    }

    void toolbarActionsCallUndoAndRedo()
    {
        type(*w, 0, 0, QStringLiteral("x"));
        const auto actions = w->findChild<QToolBar *>()->actions();
        // Finds an action by its exact tooltip and returns null when none has it.
        const auto action = [&](const QString &tip) {
            for (QAction *a : actions)
                if (a->toolTip() == tip)
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(action(QStringLiteral("Undo (Ctrl+Z)")));
        action(QStringLiteral("Undo (Ctrl+Z)"))->trigger();
        QCOMPARE(shown(*w, 0, 0), QString());
        action(QStringLiteral("Redo (Ctrl+Y)"))->trigger();
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("x"));
    }

    void shortcutsWorkWhereverFocusIs_data()
    {
        QTest::addColumn<bool>("onRibbon");
        QTest::newRow("grid focused") << false;
        QTest::newRow("ribbon focused") << true;
    }
    void shortcutsWorkWhereverFocusIs()
    {
        QFETCH(bool, onRibbon);
        w->show();
        // The keys are handled as window shortcuts, which need an active window.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        type(*w, 0, 0, QStringLiteral("x"));
        // The cast gives both branches of the conditional a common type, QWidget pointer, which
        // the two widget classes do not provide by themselves.
        QWidget *target = onRibbon ? static_cast<QWidget *>(w->findChild<QTabWidget *>()) : grid(*w);
        target->setFocus();
        // The key goes to the focused widget itself, so the ribbon case shows that undo does not
        // depend on the grid receiving it.
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(status(*w), QStringLiteral("  Undo"));
        QCOMPARE(shown(*w, 0, 0), QString());
        QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(status(*w), QStringLiteral("  Redo"));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("x"));
    }
};

QTEST_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
