// Colour scale and match highlight through the real window: the colours the scale gives, which
// cells the highlight marks and counts, and what each leaves behind. The scale fills cells in the
// model (one step, saved); the highlight is the view's mark over them.
#include "tests/support/windowfixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

namespace {
// The background the view paints on each of the first rows of a column, "-" where none.
QStringList backgrounds(const MainWindow &w, int col, int rows)
{
    QStringList colours;
    for (int r = 0; r < rows; ++r) {
        // An invalid variant means the view paints nothing behind that cell, and it becomes "-" so
        // that a whole column compares as one list. Real colours come out as lower-case "#rrggbb",
        // the form the expected lists must use.
        const QVariant brush = cellData(w, r, col, Qt::BackgroundRole);
        colours << (brush.isValid() ? brush.value<QBrush>().color().name() : QStringLiteral("-"));
    }
    return colours;
}

// Makes one row with a single field from each text, the shape load() takes, so text number n lands
// in column A of row n.
QList<QStringList> column(const QStringList &texts)
{
    QList<QStringList> rows;
    for (const QString &t : texts)
        rows << QStringList{t};
    return rows;
}
} // namespace

// Each test function and each data row gets a new window from init(), so undo steps, fills and
// status messages never carry over from one case to the next.
class TestColorScale : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

private slots:
    // Runs once, before init() has made the first window, so that no window is built before the
    // settings directory is in place.
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void scalePaintsThreeColourBlend_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QColor>>("colours");
        // The ends and the middle are fixed colours, and values between them blend channel by
        // channel with the fraction dropped. 25 lies halfway from lowest to middle: red
        // (248+255)/2 = 251.5 gives 251, green (105+235)/2 = 170, blue (107+132)/2 = 119.5 gives
        // 119. 75 does the same between middle and highest, so green 212.5 gives 212.
        QTest::newRow("quarters")
            << QStringList{"0", "25", "50", "75", "100"}
            << QList<QColor>{{248, 105, 107}, {251, 170, 119}, {255, 235, 132}, {177, 212, 127}, {99, 190, 123}};
        // With lowest equal to highest the range is zero and a value has no position in it; the
        // middle colour stands for that case. The formula also gives 7, so it does not widen the
        // range.
        QTest::newRow("all equal is the middle colour")
            << QStringList{"7", "7", "=14/2"} << QList<QColor>{{255, 235, 132}, {255, 235, 132}, {255, 235, 132}};
        // The formula gives 100 and is the highest, although it comes first. The spaces around 50
        // do not stop it from counting as a number, halfway between 0 and 100.
        QTest::newRow("order does not matter, formulas count by result")
            << QStringList{"=2*50", "0", " 50 "} << QList<QColor>{{99, 190, 123}, {248, 105, 107}, {255, 235, 132}};
        // Highest minus lowest would be 2e308, more than a double can hold, so a plain subtraction
        // gives infinity. Zero must still come out exactly in the middle.
        QTest::newRow("huge numbers of both signs")
            << QStringList{"-1e308", "1e308", "0"} << QList<QColor>{{248, 105, 107}, {99, 190, 123}, {255, 235, 132}};
    }
    void scalePaintsThreeColourBlend()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<QColor>, colours);
        load(*w, column(texts));
        grid(*w)->setCurrentCell(0, 0);
        button(*w, QStringLiteral("Conditional color scale on the selected column"))->click();
        QCOMPARE(status(*w), QStringLiteral("  Color scale applied"));
        for (int r = 0; r < colours.size(); ++r) {
            const QBrush brush = cellData(*w, r, 0, Qt::BackgroundRole).value<QBrush>();
            // A default QBrush has a colour too but no pattern, so the style is checked before the
            // colour to show that the cell really is filled.
            QCOMPARE(brush.style(), Qt::SolidPattern);
            QCOMPARE(brush.color(), colours[r]);
        }
        // load() leaves no step behind, so the one entry is the scale, however many cells it
        // filled.
        QCOMPARE(model(*w).undoStack().size(), 1);
    }

    void scaleSkipsWhatIsNotANumber()
    {
        load(*w, column({"TRUE", "10", "abc", "=1/0", "", "20"}));
        // QRect takes column, row, width and height, so this fills A1, the cell holding TRUE. It
        // gives the scale a fill to leave alone on a cell that it skips.
        model(*w).setFill({QRect(0, 0, 1, 1)}, 0x0000FF);
        // The current cell holds text here: it picks the column and need not be a number itself.
        grid(*w)->setCurrentCell(2, 0);
        w->colorScaleColumn();
        // 10 and 20 are the only numbers, so they take the two end colours, #f8696b being 248,
        // 105, 107 and #63be7b being 99, 190, 123. TRUE keeps its blue, and the text, the error,
        // the empty cell and the row below the data stay unfilled.
        QCOMPARE(backgrounds(*w, 0, 7), (QStringList{"#0000ff", "#f8696b", "-", "-", "-", "#63be7b", "-"}));
    }

    void scaleFillsOnlyItsColumn()
    {
        load(*w, {{"", "1"}, {"", "2"}});
        grid(*w)->setCurrentCell(0, 1);
        w->colorScaleColumn();
        QCOMPARE(backgrounds(*w, 1, 2), (QStringList{"#f8696b", "#63be7b"}));
        QCOMPARE(backgrounds(*w, 0, 2), (QStringList{"-", "-"}));
    }

    void scaleRefusals_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("snapshots");
        QTest::newRow("no current cell") << -1 << "  Select a column first" << 0;
        // The column also holds a formula that divides by zero; its error result does not count as
        // a number either.
        QTest::newRow("text only") << 0 << "  No numbers in this column" << 0;
    }
    void scaleRefusals()
    {
        QFETCH(int, column);
        QFETCH(QString, message);
        QFETCH(int, snapshots);
        load(*w, {{"abc"}, {"=1/0"}});
        // Row and column both go to -1 to leave the grid without a current cell; otherwise the
        // first row is used.
        grid(*w)->setCurrentCell(column < 0 ? -1 : 0, column);
        w->colorScaleColumn();
        QCOMPARE(status(*w), message);
        QCOMPARE(model(*w).undoStack().size(), snapshots);
        QCOMPARE(backgrounds(*w, 0, 2), (QStringList{"-", "-"}));
    }

    void undoRemovesTheScale()
    {
        load(*w, column({"1", "2"}));
        grid(*w)->setCurrentCell(0, 0);
        w->colorScaleColumn();
        w->undo();
        QCOMPARE(backgrounds(*w, 0, 2), (QStringList{"-", "-"}));
        // The scale's step holds fills, so taking it back must leave the texts as they were
        // loaded.
        QCOMPARE(shownColumn(*w, 0, 2), (QStringList{"1", "2"}));
    }

    void highlightMarksAndCountsMatches_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<int>("count");
        const QString y = QStringLiteral("#fff3b0");
        // The whole text has to match, so "abcd" stays unmarked although it begins with the
        // target.
        QTest::newRow("case ignored") << QStringList{"abc", "x", "ABC", "Abc", "abcd"} << 0
                                      << QStringList{y, "-", y, y, "-"} << 3;
        // The target is the formula's result, "5", and it is compared as text: "5.0" and " 5" have
        // the same numeric value but do not match, while =10/2 does.
        QTest::newRow("formula target matches its result")
            << QStringList{"=2+3", "5", "5.0", " 5", "=10/2"} << 0 << QStringList{y, y, "-", "-", y} << 3;
        // The target is " 5" with its space, which leaves the cell itself as the single match. The
        // selected cell is part of the count.
        QTest::newRow("no trimming in the comparison")
            << QStringList{"5", " 5", "5"} << 1 << QStringList{"-", y, "-"} << 1;
        QTest::newRow("empty cells never match") << QStringList{"TRUE", "", "=1>0"} << 2 << QStringList{y, "-", y} << 2;
    }
    void highlightMarksAndCountsMatches()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, current);
        QFETCH(QStringList, marked);
        QFETCH(int, count);
        load(*w, column(texts));
        grid(*w)->setCurrentCell(current, 0);
        button(*w, QStringLiteral("Highlight cells matching the selected cell"))->click();
        QCOMPARE(backgrounds(*w, 0, texts.size()), marked);
        QCOMPARE(status(*w), QStringLiteral("  Highlighted %1 matching cell(s)").arg(count));
        QVERIFY(model(*w).undoStack().isEmpty());
    }

    // The highlight lies over the cells' own fills without taking them: another highlight, or a
    // change of many cells, shows them again.
    void highlightLiesOverFillsAndGoes()
    {
        load(*w, column({"1", "2", "1", "3"}));
        grid(*w)->setCurrentCell(0, 0);
        w->colorScaleColumn();
        const QStringList scale = backgrounds(*w, 0, 5);
        // A second step, on a cell the highlight will not mark, so the undo below has something
        // newer than the scale to take back.
        model(*w).setFontColor({QRect(0, 1, 1, 1)}, 0xFF0000);
        w->filterHighlight();
        // The target is "1", so the first and third cells show the highlight while the second and
        // fourth still show their scale colours. The fifth row lies below the data and stays bare.
        QCOMPARE(backgrounds(*w, 0, 5), (QStringList{"#fff3b0", scale[1], "#fff3b0", scale[3], "-"}));
        QCOMPARE(cellData(*w, 1, 0, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QCOMPARE(model(*w).undoStack().size(), 2); // the scale and the colour: the highlight is no step
        // This takes back the font colour, the newest step. The scale's step remains, so its
        // colours must all be visible again once the highlight has gone.
        w->undo();
        QCOMPARE(backgrounds(*w, 0, 5), scale);
    }

    void highlightRefusals_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("no current cell") << -1 << "  Select a cell first";
        QTest::newRow("empty cell") << 2 << "  Select a cell with a value";
        QTest::newRow("blank text") << 1 << "  Select a cell with a value";
        // The formula points at an empty cell, so there is text in the cell but no value to match.
        QTest::newRow("formula with an empty result") << 3 << "  Select a cell with a value";
    }
    void highlightRefusals()
    {
        QFETCH(int, row);
        QFETCH(QString, message);
        load(*w, column({"x", "   ", "", "=C9"}));
        // A fill of its own on the first cell makes a refusal visible: were anything highlighted
        // there, the blue would be covered.
        model(*w).setFill({QRect(0, 0, 1, 1)}, 0x0000FF);
        grid(*w)->setCurrentCell(row, row < 0 ? -1 : 0);
        w->filterHighlight();
        QCOMPARE(status(*w), message);
        QCOMPARE(backgrounds(*w, 0, 1), QStringList{"#0000ff"});
    }
};

QTEST_MAIN(TestColorScale)
#include "tst_colorscale.moc"
