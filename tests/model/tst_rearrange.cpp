// Cells moved about through the model: rows and columns inserted and deleted with every formula
// following, fill and series, paste and cut-and-paste moves, find and replace. Each is one step
// that undo takes back whole.
#include "model/sheetmodel.h"

#include <QtTest>

using Axis = Rearrange::Axis;
using Map = SheetModel::Map;

// QTest keeps the values of a data column by their meta type, which this gives to Axis. The macro
// specialises a Qt template and so has to stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(Axis)

namespace {
QJsonObject content(const Map &cells)
{
    return Workbook::write(cells);
}

// A model holding cells, and what it held, to check that undo restores it.
struct Sheet {
    SheetModel model;
    QJsonObject before;
    explicit Sheet(const Map &cells)
    {
        model.open(content(cells));
        // Taken from the opened model rather than from the map, so that both sides of the later
        // comparison were written by the model itself.
        before = model.workbook();
    }
    // The size is checked first: a command that left two steps fails here even if undoing the last
    // one happened to restore the cells. The call really undoes, so it belongs at the end of a
    // test.
    bool undoneWhole() { return model.undoStack().size() == 1 && model.undo() && model.workbook() == before; }
};
} // namespace

class TestRearrange : public QObject {
    Q_OBJECT

private slots:
    // One formula, at Z1 for row changes and A50 for column changes (places no change here moves),
    // before and after rows or columns are inserted or deleted.
    void formulasFollowInsertedAndDeletedLines_data()
    {
        QTest::addColumn<Axis>("axis");
        QTest::addColumn<bool>("insert");
        // Counted from 0, unlike the row numbers in the formulas: inserting 2 at 4 puts two rows
        // above row 5, and deleting 1 at 5 removes row 6.
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const Axis rows = Axis::Rows;
        const Axis columns = Axis::Columns;
        QTest::newRow("above an insert: stays") << rows << true << 4 << 2 << "=A3+A4"
                                                << "=A3+A4";
        QTest::newRow("below an insert: moves") << rows << true << 4 << 2 << "=A7"
                                                << "=A9";
        // A dollar sign fixes a reference against copying, not against lines that move. Row 5 is
        // the first one pushed down, so B$5 becomes B$7.
        QTest::newRow("absolute below: moves too") << rows << true << 4 << 2 << "=$A$7*B$5"
                                                   << "=$A$9*B$7";
        // The start, row 3, lies above the insert and stays; the end moves from row 8 to row 10,
        // so the new rows fall inside the range.
        QTest::newRow("a range across the insert grows") << rows << true << 4 << 2 << "=SUM(A3:A8)"
                                                         << "=SUM(A3:A10)";
        // Row 4 is the last row above the insert. A range that ends there does not take in the new
        // rows.
        QTest::newRow("a range wholly above stays") << rows << true << 4 << 2 << "=SUM(A1:A4)"
                                                    << "=SUM(A1:A4)";
        QTest::newRow("a deleted cell reads #REF!") << rows << false << 5 << 1 << "=A6+1"
                                                    << "=#REF!+1";
        // Rows 6 and 7 go, both inside the range, so its end moves from row 8 to row 6 while its
        // start stays.
        QTest::newRow("a range loses deleted rows") << rows << false << 5 << 2 << "=SUM(A3:A8)"
                                                    << "=SUM(A3:A6)";
        // Deleting 4 rows at 2 removes rows 3 to 6, exactly the range. With no cell left, the
        // whole range becomes the error, not each of its ends.
        QTest::newRow("a range wholly deleted reads #REF!") << rows << false << 2 << 4 << "=SUM(B3:C6)"
                                                            << "=SUM(#REF!)";
        QTest::newRow("below a delete: moves up") << rows << false << 5 << 2 << "=$B$10"
                                                  << "=$B$8";
        QTest::newRow("columns: right of an insert moves") << columns << true << 1 << 1 << "=B1+C1"
                                                           << "=C1+D1";
        QTest::newRow("columns: a deleted column reads #REF!") << columns << false << 2 << 1 << "=C1*2"
                                                               << "=#REF!*2";
        // Column C goes from the middle of the range, so the end at D becomes C.
        QTest::newRow("columns: a range shrinks") << columns << false << 2 << 1 << "=SUM(B1:D1)"
                                                  << "=SUM(B1:C1)";
    }
    void formulasFollowInsertedAndDeletedLines()
    {
        QFETCH(Axis, axis);
        QFETCH(bool, insert);
        QFETCH(int, at);
        QFETCH(int, count);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString place = axis == Axis::Rows ? QStringLiteral("Z1") : QStringLiteral("A50");
        Sheet sheet({{place, before}});
        if (insert)
            QVERIFY(sheet.model.insertLines(axis, at, count));
        else
            sheet.model.removeLines(axis, at, count);
        QCOMPARE(sheet.model.cells().value(place), after);
        QVERIFY(sheet.undoneWhole());
    }

    // Contents, formats and styles move with their lines; a sum over the rows grows with an insert
    // inside it, and a deleted row that a formula read shows the error.
    void cellsMoveWithTheirLines()
    {
        Sheet sheet({{QStringLiteral("A1"), QStringLiteral("1")},
                     {QStringLiteral("A2"), QStringLiteral("2")},
                     {QStringLiteral("A3"), QStringLiteral("3")},
                     {QStringLiteral("A4"), QStringLiteral("=SUM(A1:A3)")},
                     {QStringLiteral("B2"), QStringLiteral("=A2*10")}});
        SheetModel &model = sheet.model;
        model.setFormat(1, 0, QStringLiteral("percent"));
        // QRect takes the column first: this is A2:B2. The calls with two plain numbers, such as
        // setFormat above, take the row first.
        model.toggleBold({QRect(0, 1, 2, 1)});
        model.setColumnWidth(1, 150);
        // The new row 2 pushes the old rows 2 to 4 down by one, so the sum now stands in A5 and
        // covers A1:A4.
        QVERIFY(model.insertLines(Axis::Rows, 1, 1));
        model.editCell(1, 0, QStringLiteral("10"));
        QCOMPARE(model.raw(4, 0), QStringLiteral("=SUM(A1:A4)"));
        // 1 + 10 + 2 + 3: the 10 typed into the new row counts because the range grew around it.
        QCOMPARE(model.shown(4, 0), QStringLiteral("16"));
        QCOMPARE(model.format(2, 0), QStringLiteral("percent"));
        // B3 carries the bold that B2 had, and the new B2 does not take it over.
        QVERIFY(model.style(2, 1).bold && !model.style(1, 1).bold);
        QCOMPARE(model.raw(2, 1), QStringLiteral("=A3*10"));

        // Removes row 3, the old row 2 with its value 2 and the formula beside it, which leaves 1
        // + 10 + 3 = 14 for the sum.
        model.removeLines(Axis::Rows, 2, 1);
        QCOMPARE(model.raw(1, 1), QString()); // the row of B2 went
        QCOMPARE(model.raw(3, 0), QStringLiteral("=SUM(A1:A3)"));
        QCOMPARE(model.shown(3, 0), QStringLiteral("14"));

        QVERIFY(model.insertLines(Axis::Columns, 0, 2));
        QCOMPARE(model.raw(3, 2), QStringLiteral("=SUM(C1:C3)"));
        QCOMPARE(model.columnWidth(3), 150); // B's width went with it to D
        // Column C now holds the numbers and the sum. Once it is gone, the old column D takes its
        // place, and that is empty in row 4.
        model.removeLines(Axis::Columns, 2, 1);
        QCOMPARE(model.raw(3, 2), QString());
    }

    void anInsertThatWouldPushTextOffTheSheetIsRefused()
    {
        // The text stands in row 49 of 50, so there is room for exactly one more row above it.
        Sheet sheet({{QStringLiteral("C49"), QStringLiteral("near the end")}});
        QVERIFY(!sheet.model.insertLines(Axis::Rows, 0, 2));
        // C has index 2, so this many new columns would take it to kColumns, one past the last
        // index.
        QVERIFY(!sheet.model.insertLines(Axis::Columns, 0, Geometry::kColumns - 2));
        QCOMPARE(sheet.model.workbook(), sheet.before);
        // A refused insert must not leave an empty step behind for undo.
        QVERIFY(sheet.model.undoStack().isEmpty());
        QVERIFY(sheet.model.insertLines(Axis::Rows, 0, 1));
        QCOMPARE(sheet.model.raw(49, 2), QStringLiteral("near the end"));
    }

    // Fill copies the first row (or column) over the rest, formulas shifted to each place; the
    // fill handle continues a series where the cells hold numbers one step apart.
    void fillAndSeries_data()
    {
        QTest::addColumn<Map>("cells");
        QTest::addColumn<QString>("command"); // "down", "right", or the fill handle: "extend"
        // The source lies inside the target. Fill down and fill right are given the target alone,
        // so for them the source only says which cells get the format below.
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QStringList>("filled"); // the target's cells, row by row
        // The text already in A2 is overwritten, not skipped.
        QTest::newRow("fill down shifts formulas") << Map{{"A1", "=B1*2"}, {"A2", "old"}} << "down" << QRect(0, 0, 1, 1)
                                                   << QRect(0, 0, 1, 3) << QStringList{"=B1*2", "=B2*2", "=B3*2"};
        QTest::newRow("fill right shifts formulas")
            << Map{{"A1", "=A2+$A$3"}} << "right" << QRect(0, 0, 1, 1) << QRect(0, 0, 3, 1)
            << QStringList{"=A2+$A$3", "=B2+$A$3", "=C2+$A$3"};
        QTest::newRow("a series continues") << Map{{"A1", "1"}, {"A2", "3"}} << "extend" << QRect(0, 0, 1, 2)
                                            << QRect(0, 0, 1, 5) << QStringList{"1", "3", "5", "7", "9"};
        // The step is 1 - 1.5 = -0.5, which leads through 0.5 to a plain 0.
        QTest::newRow("a falling series of fractions")
            << Map{{"A1", "1.5"}, {"B1", "1"}} << "extend" << QRect(0, 0, 2, 1) << QRect(0, 0, 4, 1)
            << QStringList{"1.5", "1", "0.5", "0"};
        // The steps are 1 and then 2, so there is no series to continue and the three cells start
        // over from the first.
        QTest::newRow("steps that differ repeat")
            << Map{{"A1", "1"}, {"A2", "2"}, {"A3", "4"}} << "extend" << QRect(0, 0, 1, 3) << QRect(0, 0, 1, 5)
            << QStringList{"1", "2", "4", "1", "2"};
        QTest::newRow("one number is copied")
            << Map{{"A1", "7"}} << "extend" << QRect(0, 0, 1, 1) << QRect(0, 0, 1, 3) << QStringList{"7", "7", "7"};
        // The pattern is two cells long, so the copy of A2 lands two rows lower in A4 and its A1
        // becomes A3.
        QTest::newRow("texts and formulas repeat, formulas shifted")
            << Map{{"A1", "x"}, {"A2", "=A1"}} << "extend" << QRect(0, 0, 1, 2) << QRect(0, 0, 1, 4)
            << QStringList{"x", "=A1", "x", "=A3"};
    }
    void fillAndSeries()
    {
        QFETCH(Map, cells);
        QFETCH(QString, command);
        QFETCH(QRect, source);
        QFETCH(QRect, target);
        QFETCH(QStringList, filled);
        Sheet sheet(cells);
        sheet.model.setFormat({source}, QStringLiteral("comma"));
        // Taken after the format was set, because the single undo below takes back the fill and
        // not the format.
        const QJsonObject formatted = sheet.model.workbook();
        if (command == QLatin1String("down"))
            sheet.model.fillDown(target);
        else if (command == QLatin1String("right"))
            sheet.model.fillRight(target);
        else
            sheet.model.extend(source, target);
        QStringList texts;
        for (const QStringList &row : sheet.model.rawArea(target))
            texts += row;
        QCOMPARE(texts, filled);
        // Formats come along with the cells they were copied from.
        QCOMPARE(sheet.model.format(target.bottom(), target.right()), QStringLiteral("comma"));
        // One step for setting the format and one for the fill, however many cells it wrote.
        QCOMPARE(sheet.model.undoStack().size(), 2);
        QVERIFY(sheet.model.undo());
        QCOMPARE(sheet.model.workbook(), formatted);
    }

    // A pasted formula reads cells as far from it as it read from where it was copied; a moved
    // one keeps reading what it read, and formulas elsewhere follow the cells that moved.
    void pasteShiftsAndCutPasteMoves()
    {
        Sheet sheet({{QStringLiteral("A1"), QStringLiteral("5")},
                     {QStringLiteral("B1"), QStringLiteral("=A1*2")},
                     {QStringLiteral("C1"), QStringLiteral("=SUM(A1:B1)")},
                     {QStringLiteral("D1"), QStringLiteral("=Z9")}});
        SheetModel &model = sheet.model;
        const Rearrange::Block block = model.copyBlock(QRect(1, 0, 1, 1));
        // From B1 to B5 is four rows down, so the relative A1 in the formula becomes A5.
        const SheetModel::Pasted pasted = model.pasteBlock(4, 1, block);
        QCOMPARE(pasted.area, QRect(1, 4, 1, 1));
        QCOMPARE(model.raw(4, 1), QStringLiteral("=A5*2"));
        // Takes the paste off the undo stack again, as undoneWhole below expects the move to be
        // the one step there.
        QVERIFY(model.undo());

        // Moves A1:B1 to A3:B3. B3 must read A3 because the cell it read moved along with it, and
        // the sum that stayed in C1 must follow both. D1 reads neither and keeps its text.
        model.moveCells(QRect(0, 0, 2, 1), 2, 0);
        QCOMPARE(model.rawArea(QRect(0, 0, 4, 3)),
                 (QList<QStringList>{{"", "", "=SUM(A3:B3)", "=Z9"}, {"", "", "", ""}, {"5", "=A3*2", "", ""}}));
        // 5 in A3 and 10 in B3: the moved cells were recomputed, not just their formulas
        // rewritten.
        QCOMPARE(model.shown(0, 2), QStringLiteral("15"));
        QVERIFY(sheet.undoneWhole());
    }

    void findAndReplace_data()
    {
        QTest::addColumn<bool>("formulas");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeCell");
        QTest::addColumn<QStringList>("found");
        // Counts occurrences, not cells: in the first row one each in A1 and A2 and two in A4 make
        // 4.
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QStringList>("after"); // A1 to A4
        // A formula's value is found, but only its text is ever replaced, in a search of formulas.
        QTest::newRow("values, any case") << false << false << false << QStringList{"A1", "A2", "A3", "A4"} << 4
                                          << QStringList{"pear pie", "pear", "=\"apple\"&\"\"", "pear-pear"};
        // A3 is found by its value, apple, but left as it is, so two cells are found and one text
        // is replaced.
        QTest::newRow("match case") << false << true << false << QStringList{"A1", "A3"} << 1
                                    << QStringList{"pear pie", "Apple", "=\"apple\"&\"\"", "Apple-Apple"};
        // A1 and A4 contain the word among other text and drop out. A3 matches because its value,
        // not its formula, is the whole word.
        QTest::newRow("whole cell") << false << false << true << QStringList{"A2", "A3"} << 1
                                    << QStringList{"apple pie", "pear", "=\"apple\"&\"\"", "Apple-Apple"};
        // The search now reads the formula's own text, so the word between its quotes is replaced
        // too.
        QTest::newRow("in formulas") << true << true << false << QStringList{"A1", "A3"} << 2
                                     << QStringList{"pear pie", "Apple", "=\"pear\"&\"\"", "Apple-Apple"};
    }
    void findAndReplace()
    {
        QFETCH(bool, formulas);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeCell);
        QFETCH(QStringList, found);
        QFETCH(int, replaced);
        QFETCH(QStringList, after);
        Sheet sheet({{QStringLiteral("A1"), QStringLiteral("apple pie")},
                     {QStringLiteral("A2"), QStringLiteral("Apple")},
                     {QStringLiteral("A3"), QStringLiteral("=\"apple\"&\"\"")},
                     {QStringLiteral("A4"), QStringLiteral("Apple-Apple")}});
        // Filled by position: three bools in another order would still compile and search for
        // something else.
        const Search::Options options{formulas, matchCase, wholeCell};
        const QString needle = QStringLiteral("apple");
        QStringList where;
        // A found position is row times kColumns plus column, so division and remainder give the
        // cell back.
        for (int at : sheet.model.find(needle, options))
            where << cellKey(at / Geometry::kColumns, at % Geometry::kColumns);
        QCOMPARE(where, found);
        QCOMPARE(sheet.model.replaceAll(needle, QStringLiteral("pear"), options), replaced);
        QStringList texts;
        for (const QStringList &row : sheet.model.rawArea(QRect(0, 0, 1, 4)))
            texts += row;
        QCOMPARE(texts, after);
        // Replacing in several cells must still be a single step.
        QVERIFY(sheet.undoneWhole());
    }
};

QTEST_APPLESS_MAIN(TestRearrange)
#include "tst_rearrange.moc"
