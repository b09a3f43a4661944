// The window frame, the cell store and the shown text, driven through the real window offscreen.
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace WindowFixture;

// Checks what the model stores for a cell against what the grid shows for it. Texts and formats
// are kept in separate maps keyed by address, such as "B2", while the shown text is worked out
// from both. The helper type acts as a user's edit, which is recorded for undo and reported in the
// status label; load fills cells as the program does, with neither effect. Each test and each data
// row gets its own window, so the sizes of the maps and of the undo stack can be compared with
// exact numbers.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

private slots:
    void initTestCase() { isolate(settingsDir.path()); }

    // The window is built but not shown. Reading the model and the shown text does not need it on
    // screen; the test that opens a real editor shows it itself.
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void frameHasTitleToolbarAndLetteredGrid()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled workbook \u2013 Zentoria Vadide"));
        QCOMPARE(w->size(), QSize(1080, 680));
        QCOMPARE(grid(*w)->model()->rowCount(), 50);
        QCOMPARE(grid(*w)->model()->columnCount(), 26);
        QCOMPARE(grid(*w)->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        QCOMPARE(grid(*w)->model()->headerData(25, Qt::Horizontal).toString(), QStringLiteral("Z"));
        QCOMPARE(grid(*w)->model()->headerData(49, Qt::Vertical).toString(), QStringLiteral("50"));
        QCOMPARE(docCombo(*w)->minimumWidth(), 240);
        // The label starts empty, so any status found by the other tests comes from what they did.
        QVERIFY(status(*w).isEmpty());

        auto *bar = w->findChild<QToolBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->windowTitle(), QStringLiteral("Main"));
        QStringList texts;
        // Separators and embedded widgets are also actions of a toolbar but carry no text, so they
        // are left out of the list.
        for (QAction *a : bar->actions())
            if (!a->text().isEmpty())
                texts << a->text();
        QVERIFY(texts.contains(QStringLiteral("New")));
        QVERIFY(texts.contains(QStringLiteral("Save")));
        QVERIFY(texts.contains(QStringLiteral("\u21B6 Undo")));
        QVERIFY(texts.contains(QStringLiteral("\u21B7 Redo")));
    }

    void typedTextLandsUnderItsKey_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // Row and column count from zero, so (1, 1) is B2 and (49, 25) is Z50, the last cell of
        // the 50 by 26 sheet.
        QTest::newRow("formula in B2") << 1 << 1 << "=SUM(A1:A3)"
                                       << "B2";
        // Spaces around a number are not trimmed away in the store.
        QTest::newRow("spaces kept as typed") << 0 << 0 << " 12 "
                                              << "A1";
        QTest::newRow("bottom-right corner") << 49 << 25 << "x"
                                             << "Z50";
    }
    void typedTextLandsUnderItsKey()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, key);
        type(*w, row, col, text);
        QCOMPARE(model(*w).cells().value(key), text);
        // The whole map is counted, so a second entry under another key would fail too.
        QCOMPARE(model(*w).cells().size(), 1);
        QCOMPARE(model(*w).undoStack().size(), 1);
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
    }

    void emptyingACellRemovesItsKey()
    {
        type(*w, 0, 0, QStringLiteral("5"));
        // An empty text takes the key out of the map instead of storing an empty string, and doing
        // so is an undo step of its own. That makes two.
        type(*w, 0, 0, QString());
        QVERIFY(!model(*w).cells().contains(QStringLiteral("A1")));
        QCOMPARE(model(*w).undoStack().size(), 2);
    }

    void retypingTheSameTextTakesNoSnapshotButReportsEdited()
    {
        type(*w, 0, 0, QStringLiteral("abc"));
        // Cleared so that the "Edited" checked below can only come from the second typing, which
        // changes nothing and therefore leaves the stack at one.
        statusLabel(*w)->clear();
        type(*w, 0, 0, QStringLiteral("abc"));
        QCOMPARE(model(*w).undoStack().size(), 1);
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
    }

    void programWritesUnderTheGuardAreNotEdits()
    {
        // The inner lists are rows, so the formula lands in C3. The empty strings before it create
        // no entries, which is why the map holds one cell.
        load(*w, {{}, {}, {"", "", "=2*3"}});
        QCOMPARE(shown(*w, 2, 2), QStringLiteral("6"));
        QCOMPARE(model(*w).cells().size(), 1);
        QVERIFY(model(*w).undoStack().isEmpty());
        QVERIFY(status(*w).isEmpty());
    }

    void realEditorOpensOnTheRawText()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        type(*w, 0, 0, QStringLiteral("=1+2"));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("3"));

        grid(*w)->setCurrentCell(0, 0);
        grid(*w)->edit(grid(*w)->currentIndex());
        auto *editor = grid(*w)->findChild<QLineEdit *>();
        QVERIFY(editor);
        // The editor must open on the formula and not on the shown 3, or committing it unchanged
        // would replace the formula by its result.
        QCOMPARE(editor->text(), QStringLiteral("=1+2"));
        // The formula stands in A1 and refers to A1. The product with 0 cancels whatever the
        // reference yields, so the 7 shown below means that it gave a number and not an error.
        editor->setText(QStringLiteral("=A1*0+7"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the editor's text through a queued call.
        QTRY_COMPARE(model(*w).cells().value(QStringLiteral("A1")), QStringLiteral("=A1*0+7"));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("7"));
    }

    void shownText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("formula result") << "=1+2"
                                        << ""
                                        << "3";
        QTest::newRow("ten decimals") << "=1/3"
                                      << ""
                                      << "0.3333333333";
        // In binary floating point 0.1 + 0.2 is slightly more than 0.3; rounding the shown text
        // hides the difference.
        QTest::newRow("binary noise hidden") << "=0.1+0.2"
                                             << ""
                                             << "0.3";
        QTest::newRow("error code") << "=1/0"
                                    << ""
                                    << "#DIV/0!";
        // A format applies to numbers only, so a truth value stays TRUE even in a currency cell.
        QTest::newRow("truth value not formatted") << "=1>0"
                                                   << "currency"
                                                   << "TRUE";
        QTest::newRow("currency groups by locale") << "1234.5"
                                                   << "currency"
                                                   << "\u20B91,234.50";
        // The last three digits form one group and the digits before them go in pairs: 123456
        // becomes 1,23,456.
        QTest::newRow("currency lakh grouping") << "123456"
                                                << "currency"
                                                << "\u20B91,23,456.00";
        // This format shows no decimals, so 1234.6 is rounded to 1,235 and not cut to 1,234.
        QTest::newRow("comma rounds") << "1234.6"
                                      << "comma"
                                      << "1,235";
        QTest::newRow("percent") << "0.125"
                                 << "percent"
                                 << "12.5%";
        QTest::newRow("percent whole") << "0.5"
                                       << "percent"
                                       << "50%";
        // Percentages keep four significant digits: 12.3456 times 100 is 1234.56, shown as 1235.
        QTest::newRow("percent four digits") << "12.3456"
                                             << "percent"
                                             << "1235%";
        // Here 12345.6 has five digits before the point, more than the four kept, so the text
        // changes to exponent form: 1.235e+04.
        QTest::newRow("percent exponent") << "123.456"
                                          << "percent"
                                          << "1.235e+04%";
        QTest::newRow("text untouched") << "abc"
                                        << "percent"
                                        << "abc";
        QTest::newRow("formula formatted") << "=2/8"
                                           << "percent"
                                           << "25%";
        // Only a text whose very first character is "=" is a formula; with a space before it the
        // cell shows the text unchanged.
        QTest::newRow("space before = is text") << " =1+2"
                                                << ""
                                                << " =1+2";
    }
    void shownText()
    {
        QFETCH(QString, raw);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // An empty first row and an empty first column put the text in B2, the cell at (1, 1) that
        // the checks read.
        load(*w, {{}, {"", raw}});
        if (!format.isEmpty())
            model(*w).setFormat(1, 1, format);
        QCOMPARE(shown(*w, 1, 1), expected);
        // Whatever the format makes of the value, the edit role still returns the raw text, which
        // is what an editor starts from.
        QCOMPARE(cellData(*w, 1, 1, Qt::EditRole).toString(), raw);
    }

    // What a user types is read as spreadsheets read it: the number is stored, with the format
    // the text asked for; an apostrophe keeps a text as typed.
    void typedInputIsUnderstood_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sum"); // what =SUM over the cell shows
        QTest::newRow("percent") << "10%"
                                 << "0.1"
                                 << "percent"
                                 << "10%"
                                 << "0.1";
        // The comma format shows no decimals, so 1234.5 appears as 1,235, but the sum still sees
        // 1234.5: rounding affects the display alone.
        QTest::newRow("grouped number") << "1,234.50"
                                        << "1234.5"
                                        << "comma"
                                        << "1,235"
                                        << "1234.5";
        QTest::newRow("Indian grouping") << "12,34,567"
                                         << "1234567"
                                         << "comma"
                                         << "12,34,567"
                                         << "1234567";
        QTest::newRow("an amount") << "\u20B91,200"
                                   << "1200"
                                   << "currency"
                                   << "\u20B91,200.00"
                                   << "1200";
        // The minus is typed before the currency sign but shown after it, since the sign is put in
        // front of the formatted number.
        QTest::newRow("a negative amount") << "-\u20B95"
                                           << "-5"
                                           << "currency"
                                           << "\u20B9-5.00"
                                           << "-5";
        // A date is stored as a day number, so it can be added up; the date format turns 46370
        // back into the text that was typed.
        QTest::newRow("an ISO date") << "2026-12-14"
                                     << "46370"
                                     << "date"
                                     << "2026-12-14"
                                     << "46370";
        // The apostrophe stays in the stored text and is dropped only when shown. The cell is a
        // text, so SUM counts it as 0.
        QTest::newRow("an apostrophe keeps the text") << "'10%"
                                                      << "'10%"
                                                      << ""
                                                      << "10%"
                                                      << "0";
        QTest::newRow("a plain number stays plain") << "42"
                                                    << "42"
                                                    << ""
                                                    << "42"
                                                    << "42";
        // A group needs three digits after its last comma. "1,5" is not read as one and a half
        // either, so it stays a text and adds 0.
        QTest::newRow("commas that group nothing stay a text") << "1,5"
                                                               << "1,5"
                                                               << ""
                                                               << "1,5"
                                                               << "0";
        // February has no 30th day, so the input is kept as a text and not moved to a date in
        // March.
        QTest::newRow("not a day") << "2026-02-30"
                                   << "2026-02-30"
                                   << ""
                                   << "2026-02-30"
                                   << "0";
    }
    void typedInputIsUnderstood()
    {
        QFETCH(QString, typed);
        QFETCH(QString, raw);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QFETCH(QString, sum);
        // The sum in A1 is entered while A2 is still empty, so the last column also proves that A1
        // is worked out again when A2 changes.
        type(*w, 0, 0, QStringLiteral("=SUM(A2)"));
        type(*w, 1, 0, typed);
        QCOMPARE(model(*w).raw(1, 0), raw);
        QCOMPARE(model(*w).format(1, 0), format);
        // The qualifier is needed because the fetched variable named shown hides the helper
        // function of that name.
        QCOMPARE(WindowFixture::shown(*w, 1, 0), shown);
        QCOMPARE(WindowFixture::shown(*w, 0, 0), sum);
        QCOMPARE(model(*w).undoStack().size(), 2); // text and format are one step
    }

    void rangeFormulaShowsItsTopLeftCell()
    {
        type(*w, 0, 0, QStringLiteral("4"));
        type(*w, 2, 2, QStringLiteral("=A1:B2"));
        // A range in a single cell gives the value of its first cell, here the 4 in A1.
        QCOMPARE(shown(*w, 2, 2), QStringLiteral("4"));
    }

    // A style is the cell's, not its text's: emptying the text keeps it.
    void anEmptiedCellKeepsItsStyle()
    {
        type(*w, 0, 0, QStringLiteral("x"));
        // toggleBold is given no cell, so the cell to style is made the current one first.
        grid(*w)->setCurrentCell(0, 0);
        w->toggleBold();
        type(*w, 0, 0, QString());
        QCOMPARE(shown(*w, 0, 0), QString());
        QVERIFY(cellData(*w, 0, 0, Qt::FontRole).value<QFont>().bold());
        // A cell without a style returns no font at all, so the bold font above can only come from
        // the style kept for A1.
        QVERIFY(!cellData(*w, 5, 5, Qt::FontRole).isValid());
    }

    void setFmtNeedsACurrentCellAndAlwaysRecords()
    {
        // Row and column -1 leave the grid without a current cell. setFmt then has nothing to act
        // on and must not take a snapshot either.
        grid(*w)->setCurrentCell(-1, -1);
        w->setFmt(QStringLiteral("percent"));
        QVERIFY(model(*w).formats().isEmpty());
        QVERIFY(model(*w).undoStack().isEmpty());

        grid(*w)->setCurrentCell(0, 0);
        // Clearing the format of a cell that has none still counts as a step, unlike retyping the
        // same text, which takes no snapshot.
        w->setFmt(QString());
        QCOMPARE(model(*w).undoStack().size(), 1);
        w->setFmt(QStringLiteral("percent"));
        QCOMPARE(model(*w).formats().value(QStringLiteral("A1")), QStringLiteral("percent"));
    }

    void undoAndRedoRestoreMapsAndReport()
    {
        type(*w, 0, 0, QStringLiteral("1"));
        grid(*w)->setCurrentCell(0, 0);
        w->setFmt(QStringLiteral("percent"));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("100%"));
        // Typing and formatting were two steps, so one undo removes only the percent format: the
        // text 1 remains and is shown plain instead of as 100%.
        w->undo();
        QVERIFY(model(*w).formats().isEmpty());
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("1"));
        QCOMPARE(status(*w), QStringLiteral("  Undo"));
        w->redo();
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("100%"));
        QCOMPARE(status(*w), QStringLiteral("  Redo"));
    }
};

// Supplies main with the QApplication that the widgets need, then runs the private slots in the
// order of their declaration.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
