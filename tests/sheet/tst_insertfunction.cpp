// The insert-function dialog through the real window: the names it offers with their arguments and
// what they do, the filter that hides and shows and keeps the first name shown chosen, the keys
// that make it work without a mouse, and what OK, Cancel, Enter and a double-click write.
#include "tests/support/windowfixture.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

namespace {
// The filter hides rows instead of removing them, so the names shown are the rows that are not
// hidden, in list order.
QStringList visibleNames(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            names << list->item(i)->text();
    return names;
}

// Hidden rows count too, so the result does not depend on what the search field holds.
QStringList allNames(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}
} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so a test starts on
// a window of its own and may leave it changed.
class TestInsertFunction : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    // Opens the dialog from the ribbon and runs act on its search field and list; act then closes it.
    void browse(const std::function<void(QDialog *, QLineEdit *, QListWidget *)> &act)
    {
        // The answer is arranged before the click, because callers read what act captured as soon
        // as browse returns. The button is found by its tooltip, which carries the number of
        // functions: a library that grows changes it here as well as the counts below.
        QObject answer;
        whenModal(&answer, [act](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            auto *search = modal->findChild<QLineEdit *>();
            auto *list = modal->findChild<QListWidget *>();
            if (dialog && search && list)
                act(dialog, search, list);
            // An act that presses Enter, OK or Cancel has closed the dialog already; one that just
            // reads has not, and rejecting ends it without inserting.
            if (modal->isVisible())
                dialog->reject();
        });
        button(*w, QStringLiteral("Browse all 92 functions (Shift+F3)"))->click();
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void dialogOffersTheLibrarysNamesInOrder()
    {
        // The values are copied out and compared after browse: the dialog is within reach only
        // inside act, and a failing QCOMPARE in a lambda returns from the lambda, not from the
        // test.
        QStringList names;
        QString title;
        QSize size;
        QString placeholder;
        browse([&](QDialog *dialog, QLineEdit *search, QListWidget *list) {
            title = dialog->windowTitle();
            size = dialog->size();
            placeholder = search->placeholderText();
            names = allNames(list);
        });
        QCOMPARE(title, QStringLiteral("Insert Function"));
        QCOMPARE(size, QSize(420, 460));
        QCOMPARE(placeholder, QStringLiteral("Search 92 functions"));
        QCOMPARE(names.size(), 92);
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        // removeDuplicates edits the list and returns how many entries it dropped; 0 means the
        // names are unique and the list is still whole for the loop.
        QCOMPARE(names.removeDuplicates(), 0);

        // Every name offered is one the engine knows; N is known but not offered.
        for (const QString &name : std::as_const(names))
            QVERIFY2(model(*w).engine().eval(QLatin1Char('=') + name + QStringLiteral("()")) != QLatin1String("#NAME?"),
                     qPrintable(name));
        QVERIFY(!names.contains(QStringLiteral("N")));
        QVERIFY(model(*w).engine().eval(QStringLiteral("=N(1)")) != QLatin1String("#NAME?"));
        // The counterpart to the loop: an unknown name must give #NAME?, or the loop would prove
        // nothing. The calls there have no arguments, so another error than #NAME? still passes.
        QCOMPARE(model(*w).engine().eval(QStringLiteral("=NOSUCHNAME()")), QStringLiteral("#NAME?"));
    }

    void filterHidesAndShowsIgnoringCase_data()
    {
        // The texts are set one after another in the same dialog; visible and chosen describe the
        // state after the last.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("chosen"); // the name Enter would take
        QTest::newRow("sum") << QStringList{"sum"} << QStringList{"SUM", "SUMIF", "SUMIFS", "SUMPRODUCT"} << "SUM";
        // The text may match anywhere in a name, as in DATEDIF. AVERAGEIF is the first name shown,
        // yet IF, which equals the text, is chosen.
        QTest::newRow("if") << QStringList{"if"} << QStringList{"AVERAGEIF", "COUNTIF", "COUNTIFS", "DATEDIF", "IF",
                                                                "IFERROR",   "IFNA",    "IFS",      "SUMIF",   "SUMIFS"}
                            << "IF";
        // No name equals the text, so the first one shown is chosen.
        QTest::newRow("mixed case") << QStringList{"LoOk"} << QStringList{"HLOOKUP", "VLOOKUP"} << "HLOOKUP";
        // At "log" the choice is LOG. Going back to "lo" shows FLOOR and HLOOKUP ahead of it, but
        // LOG is still visible and stays chosen.
        QTest::newRow("narrowing then widening")
            << QStringList{"l", "lo", "log", "lo"}
            << QStringList{"FLOOR", "HLOOKUP", "ISLOGICAL", "LOG", "LOG10", "LOWER", "VLOOKUP"} << "LOG";
        QTest::newRow("nothing matches") << QStringList{"zz"} << QStringList{} << "";
    }
    void filterHidesAndShowsIgnoringCase()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, visible);
        QFETCH(QString, chosen);
        QStringList seen;
        // No list has -1 rows, so the comparison with 92 also fails when act has not run.
        int afterClearing = -1;
        QString current;
        QString about;
        browse([&](QDialog *dialog, QLineEdit *search, QListWidget *list) {
            for (const QString &text : std::as_const(typed))
                search->setText(text);
            seen = visibleNames(list);
            // A list can keep a hidden row as its current item; that counts as nothing chosen, and
            // current stays empty.
            if (list->currentItem() && !list->currentItem()->isHidden())
                current = list->currentItem()->text();
            for (QLabel *label : dialog->findChildren<QLabel *>())
                if (label->accessibleName() == QLatin1String("About the function"))
                    about = label->text();
            // Cleared last, after the filtered state has been read, because it brings the hidden
            // names back.
            search->clear();
            afterClearing = visibleNames(list).size();
        });
        QCOMPARE(seen, visible);
        QCOMPARE(current, chosen);
        if (chosen == QLatin1String("SUM"))
            QVERIFY2(about.contains(QLatin1String("SUM(number1, [number2], ...)"))
                         && about.contains(QLatin1String("Adds all the numbers.")),
                     qPrintable(about));
        QCOMPARE(afterClearing, 92);
    }

    // Typing a name and pressing Enter inserts it; the arrows choose among the names shown.
    void theKeyboardAloneInsertsAFunction_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("a name and Enter") << "today" << 0 << "=TODAY()";
        // "sum" shows SUM, SUMIF, SUMIFS and SUMPRODUCT with SUM chosen, so two steps down reach
        // SUMIFS.
        QTest::newRow("down to the next shown") << "sum" << 2 << "=SUMIFS()";
        // An empty inserted stands for a cell that still holds "keep".
        QTest::newRow("nothing shown inserts nothing") << "zz" << 1 << "";
    }
    void theKeyboardAloneInsertsAFunction()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, inserted);
        load(*w, {{"keep"}});
        grid(*w)->setCurrentCell(0, 0);
        browse([&](QDialog *, QLineEdit *search, QListWidget *) {
            // The keys arrive one by one, so the filter runs after each letter. Down and Return go
            // to the search field as well, which has to pass them on to the list.
            QTest::keyClicks(search, typed);
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(search, Qt::Key_Down);
            QTest::keyClick(search, Qt::Key_Return);
        });
        QCOMPARE(model(*w).raw(0, 0), inserted.isEmpty() ? QStringLiteral("keep") : inserted);
    }

    void doubleClickInsertsTheCall()
    {
        grid(*w)->setCurrentCell(1, 1);
        browse([](QDialog *, QLineEdit *search, QListWidget *list) {
            search->setText(QStringLiteral("round"));
            // The position is taken after the filter is set, since hiding rows moves the others.
            // It is in viewport coordinates, so the clicks go to the viewport.
            const QRect rect = list->visualItemRect(
                list->findItems(QStringLiteral("ROUND"), Qt::MatchExactly).value(0));
            // A user's double-click starts with a single one.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        });
        QCOMPARE(model(*w).cells().value(QStringLiteral("B2")), QStringLiteral("=ROUND()"));
        QCOMPARE(shown(*w, 1, 1), QStringLiteral("0"));
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
        // The sheet was empty before, so one undo must leave no cell at all.
        w->undo();
        QVERIFY(model(*w).cells().isEmpty());
    }

    // How the dialog ends: "ok" or "cancel" with a current item or without one.
    void onlyAnAcceptedCurrentItemIsInserted_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<bool>("hasCurrentCell");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OK with a current item") << "ok" << true << true << "=TODAY()";
        // With pick false the test chooses nothing; ABS is inserted because the dialog opens with
        // its first name current.
        QTest::newRow("OK takes the first name at first") << "ok" << false << true << "=ABS()";
        QTest::newRow("Cancel") << "cancel" << true << true << "";
        QTest::newRow("OK without a current cell") << "ok" << true << false << "";
    }
    void onlyAnAcceptedCurrentItemIsInserted()
    {
        QFETCH(QString, ending);
        QFETCH(bool, pick);
        QFETCH(bool, hasCurrentCell);
        QFETCH(QString, expected);
        load(*w, {{"keep"}});
        // Row and column -1 leave the grid without a current cell, so an accepted name has nowhere
        // to go.
        grid(*w)->setCurrentCell(hasCurrentCell ? 0 : -1, hasCurrentCell ? 0 : -1);
        browse([&](QDialog *dialog, QLineEdit *, QListWidget *list) {
            if (pick)
                list->setCurrentItem(list->findItems(QStringLiteral("TODAY"), Qt::MatchExactly).value(0));
            auto *box = dialog->findChild<QDialogButtonBox *>();
            box->button(ending == QLatin1String("ok") ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(model(*w).cells().value(QStringLiteral("A1")), expected.isEmpty() ? QStringLiteral("keep") : expected);
        // Neither loading nor a refused insertion may leave an undo step; an accepted one leaves
        // exactly one.
        QCOMPARE(model(*w).undoStack().size(), expected.isEmpty() ? 0 : 1);
        // The value changes with the day, so a lower bound is checked. An error text would convert
        // to 0 and fail.
        if (expected == QLatin1String("=TODAY()"))
            QVERIFY(shown(*w, 0, 0).toDouble() > 45000);
    }
};

QTEST_MAIN(TestInsertFunction)
#include "tst_insertfunction.moc"
