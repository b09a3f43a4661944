// The ribbon through the real window: its tabs, groups and buttons, the four cell-style commands
// with their weight and slant rules, the Number buttons and quick function insertion.
#include "tests/support/windowfixture.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

// The tests find buttons by their tooltips, so rewording one in the window breaks its lookups here
// as well as the layout table. Results are read from the model and from what the grid shows, on a
// window made anew for each data row.
class TestRibbon : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    // Looked up on each call, because init replaces the window and a kept pointer would dangle.
    QTabWidget *ribbon() const { return w->findChild<QTabWidget *>(); }

    void click(const QString &toolTip)
    {
        QToolButton *b = button(*w, toolTip);
        // Stops before the null pointer is used when no button has the tooltip. The check returns
        // from click alone: the test is marked failed but runs on.
        QVERIFY2(b, qPrintable(toolTip));
        b->click();
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    // Each tab's groups as "caption: text|tooltip, ..." in layout order.
    void tabsHoldTheirGroupsInOrder_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("groups");
        // The titles keep the & that marks the Alt key letter. In the Number group, ",|Comma" is a
        // button whose text is a comma, between two separators.
        QTest::newRow("Home")
            << 0 << "&Home"
            << QStringList{"Clipboard: Cut|Cut (Ctrl+X), Copy|Copy (Ctrl+C), Paste|Paste (Ctrl+V)",
                           "Font: B|Bold (Ctrl+B), I|Italic (Ctrl+I), U|Underline (Ctrl+U), Fill|Fill color, "
                           "A|Font color",
                           "Number: \u20B9|Currency, %|Percent, ,|Comma, Date|Date (year-month-day), Gen|General",
                           "Editing: Find|Find (Ctrl+F), Replace|Replace (Ctrl+H)"};
        QTest::newRow("Formulas")
            << 1 << "&Formulas"
            << QStringList{"Function Library: SUM|=SUM (Alt+=), AVERAGE|=AVERAGE, COUNT|=COUNT, MAX|=MAX, MIN|=MIN, "
                           "IF|=IF, VLOOKUP|=VLOOKUP",
                           "Insert: fx Browse|Browse all 92 functions (Shift+F3)"};
        QTest::newRow("Data")
            << 2 << "&Data"
            << QStringList{"Files: Open file\u2026|Open a .xlsx, .ods or .csv file from this computer as a new "
                           "workbook (Ctrl+Shift+O), Save a copy as\u2026|Save a copy of this workbook on this "
                           "computer as .xlsx, .ods or .csv",
                           "Sort: A\u2192Z|Sort ascending, Z\u2192A|Sort descending",
                           "Get Data: Import CSV|Load a .csv file from this PC into the sheet, Export CSV|Save the "
                           "sheet's shown values as a .csv file on this PC (Ctrl+Shift+E)",
                           "Print: Print|Print (Ctrl+P), Export PDF|Save the sheet as a .pdf file on this PC",
                           "Format: Color Scale|Conditional color scale on the selected column, "
                           "Filter|Highlight cells matching the selected cell",
                           "View: Freeze Row|Freeze/unfreeze the top row while scrolling"};
    }
    void tabsHoldTheirGroupsInOrder()
    {
        QFETCH(int, tab);
        QFETCH(QString, title);
        QFETCH(QStringList, groups);
        QCOMPARE(ribbon()->count(), 3);
        QCOMPARE(ribbon()->maximumHeight(), 96);
        QCOMPARE(ribbon()->tabText(tab), title);

        auto *pageLayout = qobject_cast<QHBoxLayout *>(ribbon()->widget(tab)->layout());
        QVERIFY(pageLayout);
        QCOMPARE(pageLayout->contentsMargins(), QMargins(6, 4, 6, 4));
        QCOMPARE(pageLayout->spacing(), 4);
        // Group, line, group, line, ..., stretch.
        QCOMPARE(pageLayout->count(), 2 * groups.size() + 1);
        QVERIFY(pageLayout->itemAt(pageLayout->count() - 1)->spacerItem());
        QStringList found;
        for (int i = 0; i < groups.size(); ++i) {
            // The line after group i is at 2 * i + 1, so the last group has one too, before the
            // stretch.
            auto *line = qobject_cast<QFrame *>(pageLayout->itemAt(2 * i + 1)->widget());
            QVERIFY(line);
            QCOMPARE(line->frameShape(), QFrame::VLine);
            QCOMPARE(line->styleSheet(), QStringLiteral("color:#E3E6EA"));

            // A group stacks two items: the widget with the row of buttons at 0 and the caption at
            // 1.
            QLayout *groupLayout = pageLayout->itemAt(2 * i)->widget()->layout();
            QCOMPARE(groupLayout->contentsMargins(), QMargins(2, 0, 2, 0));
            auto *caption = qobject_cast<QLabel *>(groupLayout->itemAt(1)->widget());
            QVERIFY(caption);
            QCOMPARE(caption->styleSheet(), QStringLiteral("color:#888;font-size:10px"));
            // The mask drops the vertical flags, so only the horizontal alignment is compared.
            QCOMPARE(caption->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QLayout *row = groupLayout->itemAt(0)->widget()->layout();
            QStringList buttons;
            for (int b = 0; b < row->count(); ++b) {
                auto *tool = qobject_cast<QToolButton *>(row->itemAt(b)->widget());
                QVERIFY(tool);
                QVERIFY(tool->autoRaise());
                QCOMPARE(tool->minimumWidth(), 28);
                buttons << tool->text() + QLatin1Char('|') + tool->toolTip();
            }
            found << caption->text() + QStringLiteral(": ") + buttons.join(QStringLiteral(", "));
        }
        // The groups are compared as whole strings, so a button added, moved or renamed fails here
        // until the table above follows.
        QCOMPARE(found, groups);
    }

    void fontButtonsLookLikeTheirCommand()
    {
        QCOMPARE(button(*w, QStringLiteral("Bold (Ctrl+B)"))->font().weight(), QFont::Bold);
        QVERIFY(button(*w, QStringLiteral("Italic (Ctrl+I)"))->font().italic());
        QVERIFY(button(*w, QStringLiteral("Underline (Ctrl+U)"))->font().underline());
        // #C62F22 is red 198, green 47, blue 34, the same colour the button gives to cells in the
        // "font colour" row below.
        QCOMPARE(button(*w, QStringLiteral("Font color"))->styleSheet(),
                 QStringLiteral("color:#C62F22;font-weight:bold"));
        QVERIFY(button(*w, QStringLiteral("Fill color"))->styleSheet().isEmpty());
    }

    // Each style button is one undoable step on every selected cell, kept by the model: the view
    // paints what the model holds.
    void styleButtonsChangeEverySelectedCell_data()
    {
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("role");
        // A QVariant, because the look is a font for two of the rows and a brush for the others.
        QTest::addColumn<QVariant>("look");
        QFont bold;
        bold.setBold(true);
        QFont italic;
        italic.setItalic(true);
        QTest::newRow("bold") << "Bold (Ctrl+B)" << int(Qt::FontRole) << QVariant(bold);
        QTest::newRow("italic") << "Italic (Ctrl+I)" << int(Qt::FontRole) << QVariant(italic);
        QTest::newRow("fill") << "Fill color" << int(Qt::BackgroundRole) << QVariant(QBrush(QColor(255, 243, 138)));
        QTest::newRow("font colour") << "Font color" << int(Qt::ForegroundRole)
                                     << QVariant(QBrush(QColor(198, 47, 34)));
    }
    void styleButtonsChangeEverySelectedCell()
    {
        QFETCH(QString, toolTip);
        QFETCH(int, role);
        QFETCH(QVariant, look);
        load(*w, {{"", "x"}});
        grid(*w)->selectArea(QRect(1, 0, 2, 2)); // B1:C2, one cell with text and three empty
        click(toolTip);
        // A point holds the column in x and the row in y, while cellData takes the row first,
        // hence the swapped arguments.
        for (const QPoint &at : {QPoint(1, 0), QPoint(2, 0), QPoint(1, 1), QPoint(2, 1)}) {
            const QVariant seen = cellData(*w, at.y(), at.x(), role);
            if (role == Qt::FontRole) {
                // Both traits are compared in both font rows, so a Bold button that also slanted
                // the text would fail.
                QCOMPARE(seen.value<QFont>().bold(), look.value<QFont>().bold());
                QCOMPARE(seen.value<QFont>().italic(), look.value<QFont>().italic());
            } else {
                QCOMPARE(seen.value<QBrush>().color(), look.value<QBrush>().color());
            }
        }
        // A1 lies outside the selection and must have no style data at all.
        QVERIFY(!cellData(*w, 0, 0, role).isValid());
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
        // Four cells change, but the user takes them back together, so there is one step.
        QCOMPARE(model(*w).undoStack().size(), 1);
        // Styling the three empty cells must not give them entries among the texts.
        QCOMPARE(model(*w).cells(), (SheetModel::Map{{"B1", "x"}}));
        w->undo();
        QVERIFY(!cellData(*w, 0, 1, role).isValid());
    }

    // The second click must remove the style, not store a "normal" one: the model then returns no
    // font at all. Taking it off is an undoable step as well, which makes two.
    void boldTwiceReturnsToNormal()
    {
        grid(*w)->setCurrentCell(2, 2);
        click(QStringLiteral("Bold (Ctrl+B)"));
        QVERIFY(cellData(*w, 2, 2, Qt::FontRole).value<QFont>().bold());
        click(QStringLiteral("Bold (Ctrl+B)"));
        QVERIFY(!cellData(*w, 2, 2, Qt::FontRole).isValid());
        QCOMPARE(model(*w).undoStack().size(), 2);
    }

    void withoutCurrentCellCellButtonsDoNothing()
    {
        load(*w, {{"1"}});
        // Row and column -1 clear the current cell, the state in which the buttons have nothing to
        // act on.
        grid(*w)->setCurrentCell(-1, -1);
        const QStringList tips{
            "Bold (Ctrl+B)", "Italic (Ctrl+I)", "Fill color", "Font color", "Currency", "Percent", "Comma",   "General",
            "=SUM (Alt+=)",  "=AVERAGE",        "=COUNT",     "=MAX",       "=MIN",     "=IF",     "=VLOOKUP"};
        for (const QString &tip : tips)
            click(tip);
        // A1 shows that no button fell back to the first cell; the checks after it cover formats,
        // undo steps, status and styles.
        QCOMPARE(model(*w).cells(), (SheetModel::Map{{"A1", "1"}}));
        QVERIFY(model(*w).formats().isEmpty());
        QVERIFY(model(*w).undoStack().isEmpty());
        QVERIFY(status(*w).isEmpty());
        QVERIFY(model(*w).styles().isEmpty());
    }

    void numberButtonsSetTheirWord_data()
    {
        // word is what the model stores for the cell, expected what the grid then shows for
        // 1234.56.
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("currency") << "Currency"
                                  << "currency"
                                  << "\u20B91,234.56";
        // 1234.56 times 100 is 123456, which at four significant digits is 1.235e+05.
        QTest::newRow("percent") << "Percent"
                                 << "percent"
                                 << "1.235e+05%";
        // Shown without decimals, so 1234.56 rounds to 1,235.
        QTest::newRow("comma") << "Comma"
                               << "comma"
                               << "1,235";
        // An empty word stands for no format. The cell had none before, yet the click still counts
        // as one undo step.
        QTest::newRow("general removes the format") << "General"
                                                    << ""
                                                    << "1234.56";
    }
    void numberButtonsSetTheirWord()
    {
        QFETCH(QString, toolTip);
        QFETCH(QString, word);
        QFETCH(QString, expected);
        load(*w, {{"1234.56"}});
        grid(*w)->setCurrentCell(0, 0);
        click(toolTip);
        // value gives an empty string for a key that is missing, which is how the General row
        // passes.
        QCOMPARE(model(*w).formats().value(QStringLiteral("A1")), word);
        QCOMPARE(shown(*w, 0, 0), expected);
        QCOMPARE(model(*w).undoStack().size(), 1);
    }

    void templateButtonsInsertTheirTemplate_data()
    {
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("text");
        // The templates are fixed texts: they name the same cells wherever they are inserted.
        QTest::newRow("IF") << "=IF"
                            << "=IF(A1>0,\"yes\",\"no\")";
        QTest::newRow("VLOOKUP") << "=VLOOKUP"
                                 << "=VLOOKUP(A1,B1:C9,2,FALSE)";
    }
    void templateButtonsInsertTheirTemplate()
    {
        QFETCH(QString, toolTip);
        QFETCH(QString, text);
        // B2 starts with a text, so the test sees that the template replaces it and that undo
        // brings it back.
        load(*w, {{"5"}, {"", "old"}});
        grid(*w)->setCurrentCell(1, 1);
        click(toolTip);
        QCOMPARE(model(*w).cells().value(QStringLiteral("B2")), text);
        // The edit role gives the formula itself, not its result.
        QCOMPARE(cellData(*w, 1, 1, Qt::EditRole).toString(), text);
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
        QCOMPARE(model(*w).undoStack().size(), 1);
        w->undo();
        QCOMPARE(model(*w).cells().value(QStringLiteral("B2")), QStringLiteral("old"));
    }

    // SUM and its kin over what the user means: the selection, or the numbers above the cell.
    void aggregatesTakeTheSelectionOrTheNumbersAbove_data()
    {
        QTest::addColumn<QString>("toolTip");
        // Column, row, width and height, counted from 0: QRect(0, 3, 1, 1) is the single cell A4.
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QStringList>("written"); // key and text, in pairs
        QTest::newRow("the numbers above the cell")
            << "=SUM (Alt+=)" << QRect(0, 3, 1, 1) << QStringList{"A4", "=SUM(A1:A3)"};
        // The cells above C3 hold "x" and "y", which are not numbers, so the range turns to A3:B3
        // on the left.
        QTest::newRow("else the numbers to the left")
            << "=MAX" << QRect(2, 2, 1, 1) << QStringList{"C3", "=MAX(A3:B3)"};
        // A1:B3 is selected, so the results go to the row below, each over its own column.
        QTest::newRow("a block: each column below it")
            << "=AVERAGE" << QRect(0, 0, 2, 3) << QStringList{"A4", "=AVERAGE(A1:A3)", "B4", "=AVERAGE(B1:B3)"};
        // A2:C2 is one row high, so a single result goes to D2. The range is the selection as it
        // stands, including the text in C2.
        QTest::newRow("a row: to its right") << "=COUNT" << QRect(0, 1, 3, 1) << QStringList{"D2", "=COUNT(A2:C2)"};
        // F6 has empty cells above and to the left, so the brackets stay empty.
        QTest::newRow("no numbers near: an empty call") << "=MIN" << QRect(5, 5, 1, 1) << QStringList{"F6", "=MIN()"};
    }
    void aggregatesTakeTheSelectionOrTheNumbersAbove()
    {
        QFETCH(QString, toolTip);
        QFETCH(QRect, selection);
        QFETCH(QStringList, written);
        // The third row is one cell short, which leaves C3 free for the MAX row and makes 3 + 3 +
        // 2 = 8 filled cells.
        load(*w, {{"1", "10", "x"}, {"2", "20", "y"}, {"3", "30"}});
        grid(*w)->selectArea(selection);
        click(toolTip);
        for (int i = 0; i + 1 < written.size(); i += 2)
            QCOMPARE(model(*w).cells().value(written[i]), written[i + 1]);
        // written holds two strings for each cell: the block row has four, so 8 + 2 = 10 cells. A
        // formula in an unexpected place would raise the count.
        QCOMPARE(model(*w).cells().size(), 8 + written.size() / 2);
        // The two formulas of the block row must also share one step.
        QCOMPARE(model(*w).undoStack().size(), 1);
        QCOMPARE(status(*w), QStringLiteral("  Edited"));
    }

    void ifTemplateShowsItsResult()
    {
        load(*w, {{"5"}});
        // The template tests A1, so it goes to A2, where it does not refer to itself; 5 > 0 gives
        // "yes".
        grid(*w)->setCurrentCell(1, 0);
        click(QStringLiteral("=IF"));
        QCOMPARE(shown(*w, 1, 0), QStringLiteral("yes"));
    }

    // Styles are steps of the history like texts: undo takes back the newest step only.
    void undoTakesBackOneStepAtATime()
    {
        // Three steps follow: bold on A1, fill on A1, then a formula in B1. They are undone newest
        // first, and after each undo the older ones are checked to be still in place.
        load(*w, {{"a", "b"}});
        grid(*w)->setCurrentCell(0, 0);
        click(QStringLiteral("Bold (Ctrl+B)"));
        click(QStringLiteral("Fill color"));
        grid(*w)->setCurrentCell(0, 1);
        click(QStringLiteral("=IF"));
        w->undo();
        QCOMPARE(shown(*w, 0, 1), QStringLiteral("b"));
        QVERIFY(cellData(*w, 0, 0, Qt::FontRole).value<QFont>().bold());
        QVERIFY(cellData(*w, 0, 0, Qt::BackgroundRole).isValid());
        // B1 is still the current cell, yet this undo changes A1: a step goes back where it was
        // made, not where the cursor is.
        w->undo();
        QVERIFY(!cellData(*w, 0, 0, Qt::BackgroundRole).isValid());
        QVERIFY(cellData(*w, 0, 0, Qt::FontRole).value<QFont>().bold());
        // The last step removes bold and leaves A1 with no font data; its text was not part of
        // these steps and stays "a".
        w->undo();
        QVERIFY(!cellData(*w, 0, 0, Qt::FontRole).isValid());
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("a"));
    }
};

QTEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
