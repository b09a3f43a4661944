// The Chart button and the chart dialog: the values and labels taken from the column, the legend,
// the type selector, the geometry of bars, lines and pie slices checked on a rendered image, and
// every value readable as a tooltip or a label.
#include "sheet/chartdialog.h"
#include "tests/support/windowfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace WindowFixture;

namespace {
// Walks all descendants with dynamic_cast, which needs only a polymorphic type and no Q_OBJECT in
// ChartWidget. The first match wins; null means the dialog holds no chart, which pressChart checks
// before it reads values or mode.
ChartDialog::ChartWidget *chartIn(QWidget *dialog)
{
    const auto children = dialog->findChildren<QWidget *>();
    for (QWidget *child : children)
        if (auto *chart = dynamic_cast<ChartDialog::ChartWidget *>(child))
            return chart;
    return nullptr;
}

// Paints a chart without a dialog or a visible window: grab() renders the widget at the size set
// just before. No labels are set here, so tests built on this see only what values and mode
// produce.
QImage render(const QList<double> &values, const QString &mode, QSize size = {700, 300})
{
    ChartDialog::ChartWidget chart;
    chart.values = values;
    chart.mode = mode;
    chart.resize(size);
    return chart.grab().toImage();
}

// Coordinates are cut to whole pixels, not rounded, and must lie inside the image.
QColor at(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x), int(y));
}

// Pixels of a rendered area in label ink: white on a bar or slice, dark grey on the background.
int inked(const QImage &image, const QRect &area, bool white)
{
    // In white mode the area must lie wholly inside a bar or slice, since the chart's background
    // is white too and would be counted as ink.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Tells ink from a coloured shape: the first palette colour (33, 115, 70) is dark
            // enough in red but its channels differ by up to 82, so it is not grey. The base line,
            // with red 0x99 = 153, fails the limit of 110.
            const bool grey = std::abs(c.red() - c.green()) < 16 && std::abs(c.green() - c.blue()) < 16;
            count += white ? c == QColor(Qt::white) : grey && c.red() < 110;
        }
    }
    return count;
}

// What the chart shows of the colour: antialiasing may blend edge pixels, so checks sit inside.
const QColor white(Qt::white);
} // namespace

// Tests of two kinds: some press the Chart button of a real main window and read the dialog
// through pressChart, the others paint or show a bare ChartWidget and check pixels or tooltips
// against coordinates worked out by hand.
class TestChartDialog : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    // A fresh window for every test function and every data row, so no sheet, format or selection
    // carries over to the next.
    std::unique_ptr<MainWindow> w;

    // Copies of what the dialog held, since it is already closed when the test compares them. If
    // no dialog opened, every member stays empty, which noNumbersNoDialog relies on.
    struct Seen {
        QString title;
        QList<double> values;
        QString mode;
        QStringList legend;
        QStringList swatches;
    };

    // Presses Chart and reads the dialog, after choosing mode in its selector when one is given.
    Seen pressChart(const QString &mode = QString())
    {
        Seen seen;
        // The lambda below holds seen by reference and must not run after this call returns;
        // answer is its context and is destroyed first, being declared after seen.
        QObject answer;
        // Registered before the click, because the click does not return until the dialog has been
        // dealt with.
        whenModal(&answer, [&seen, mode](QWidget *modal) {
            seen.title = modal->windowTitle();
            ChartDialog::ChartWidget *chart = chartIn(modal);
            if (chart) {
                // The mode is chosen before chart->mode is read, so the result shows what the
                // selector did to the chart and not merely what it displays. An empty mode leaves
                // the dialog's own default.
                if (!mode.isEmpty())
                    modal->findChild<QComboBox *>()->setCurrentText(mode);
                seen.values = chart->values;
                seen.mode = chart->mode;
            }
            const auto labels = modal->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                // A legend entry is a pair of labels: the colour swatch has no text and is known
                // by its style sheet, the other carries the row's label.
                if (label->text().isEmpty())
                    seen.swatches << label->styleSheet();
                else
                    seen.legend << label->text();
            }
            // Ends the dialog so that click() below can return; without it the test would hang.
            modal->close();
        });
        const auto buttons = w->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            if (b->text() == QLatin1String("Chart"))
                b->click();
        return seen;
    }

private slots:
    // Must come before init makes the first window, so that the window never sees the user's own
    // settings.
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void chartTakesNumbersAndLabels_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<int>("column");
        // In cells, not pixels: x is the column, y the row, then columns and rows covered.
        // QRect(1, 1, 1, 2) is B2 to B3.
        QTest::addColumn<QRect>("selection"); // none: one cell
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("labels");
        // A column of -1 leaves the grid without a current cell. "abc" is no number and is
        // skipped, but the rows keep their own numbers, so the values 1 and 2 are labelled "1" and
        // "3".
        QTest::newRow("no current cell takes column A by row numbers")
            << QList<QStringList>{{"1", "x"}, {"abc", "y"}, {"=1+1", "z"}} << -1 << QRect() << "Chart \u2014 column A"
            << QList<double>{1, 2} << QStringList{"1", "3"};
        QTest::newRow("column A has no neighbour") << QList<QStringList>{{"", "x"}, {"4"}} << 0 << QRect()
                                                   << "Chart \u2014 column A" << QList<double>{4} << QStringList{"2"};
        // Row 2 has only blanks to its left and falls back to its number; row 3 is labelled with
        // the formula's text, not its result. TRUE and the failed =1/0 give no value, and the
        // label "err" goes with its row.
        QTest::newRow("left neighbour's raw text labels the row")
            << QList<QStringList>{{"", "name", "5"}, {"", "  ", "6"},     {"", "=1+1", "1e3"},
                                  {"", "", "TRUE"},  {"", "err", "=1/0"}, {"", "", " 7 "}}
            << 2 << QRect() << "Chart \u2014 column C" << QList<double>{5, 6, 1000, 7}
            << QStringList{"name", "2", "=1+1", "6"};
        // The test sets A1 to percent for every row of data; here the charted value must stay 0.5
        // whatever the cell displays.
        QTest::newRow("number formats play no part")
            << QList<QStringList>{{"0.5"}} << 0 << QRect() << "Chart \u2014 column A" << QList<double>{0.5}
            << QStringList{"1"};
        // A total under the selection stays out of the chart; a first text names the series.
        QTest::newRow("a selection takes its cells, its first text the title")
            << QList<QStringList>{{"Cost", "tea"}, {"10", "bread"}, {"20", "jam"}, {"=A2+A3", "total"}} << 0
            << QRect(0, 0, 1, 3) << "Chart \u2014 Cost" << QList<double>{10, 20} << QStringList{"2", "3"};
        QTest::newRow("a selection of numbers keeps the column's name")
            << QList<QStringList>{{"", "1"}, {"", "2"}, {"", "3"}} << 1 << QRect(1, 1, 1, 2) << "Chart \u2014 column B"
            << QList<double>{2, 3} << QStringList{"2", "3"};
    }
    void chartTakesNumbersAndLabels()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(int, column);
        QFETCH(QRect, selection);
        QFETCH(QString, title);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, labels);
        load(*w, sheet);
        model(*w).setFormat(0, 0, QStringLiteral("percent"));
        grid(*w)->setCurrentCell(column < 0 ? -1 : 0, column);
        // Selected after setCurrentCell, which replaces the selection with its own cell.
        if (!selection.isNull())
            grid(*w)->selectArea(selection);
        const Seen seen = pressChart();
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.values, values);
        QCOMPARE(seen.mode, QStringLiteral("Bar"));
        QCOMPARE(seen.legend, labels);
    }

    // Text, an error and a boolean yield no number between them, so the button only sets the
    // status line. The empty title proves that the lambda in pressChart never met a dialog.
    void noNumbersNoDialog()
    {
        load(*w, {{"abc"}, {"=1/0"}, {"TRUE"}});
        grid(*w)->setCurrentCell(0, 0);
        const Seen seen = pressChart();
        QCOMPARE(status(*w), QStringLiteral("Select a column with numbers first."));
        QVERIFY(seen.title.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void legendShowsEightEntriesInPaletteColours()
    {
        QList<QStringList> sheet;
        for (int i = 1; i <= 12; ++i)
            sheet << QStringList{QString::number(i)};
        load(*w, sheet);
        grid(*w)->setCurrentCell(0, 0);
        const Seen seen = pressChart();
        QCOMPARE(seen.values.size(), 12);
        QCOMPARE(seen.legend, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
        // Comparing whole lists checks order and number as well as colour: all 12 values are
        // charted, but there is one swatch per palette entry. The first must read
        // "background:#217346;border-radius:2px;".
        QStringList expected;
        for (const QColor &c : ChartDialog::kPalette)
            expected << QStringLiteral("background:%1;border-radius:2px;").arg(c.name());
        QCOMPARE(seen.swatches, expected);
        // The expected swatches come from kPalette itself, so a changed palette would still match
        // them; these fixed colours at both ends would not.
        QCOMPARE(ChartDialog::kPalette[0], QColor(0x21, 0x73, 0x46));
        QCOMPARE(ChartDialog::kPalette[7], QColor(0xB5, 0x89, 0x00));
    }

    void selectorSwitchesTheMode()
    {
        load(*w, {{"3"}});
        grid(*w)->setCurrentCell(0, 0);
        QCOMPARE(pressChart(QStringLiteral("Pie")).mode, QStringLiteral("Pie"));
    }

    // Bars of values 1 and 2 in a 700 x 300 chart: slot 250, heights 143 and 286.
    void barsAreSlotsOfTheirHeight()
    {
        // Bar i spans 350 i + 50 to 350 i + 300, as 700 / (2 * 1.4) = 250 and the gap is 100.
        // Measured from the bottom edge the tops lie near 157 and 14. Each probe stays two or more
        // pixels off an edge, clear of antialiasing.
        const QImage image = render({1, 2}, QStringLiteral("Bar"));
        QCOMPARE(at(image, 52, 160), ChartDialog::kPalette[0]);
        QCOMPARE(at(image, 298, 296), ChartDialog::kPalette[0]);
        QCOMPARE(at(image, 175, 154), white);
        QCOMPARE(at(image, 47, 200), white);
        QCOMPARE(at(image, 302, 200), white);
        QCOMPARE(at(image, 402, 16), ChartDialog::kPalette[1]);
        QCOMPARE(at(image, 648, 290), ChartDialog::kPalette[1]);
        QCOMPARE(at(image, 525, 11), white);
        QCOMPARE(at(image, 352, 100), white);
        // The base line, probed left of the first bar, which starts at 50.
        QCOMPARE(at(image, 10, 299).red(), 0x99);
    }

    void singleBarSpansTheSlot()
    {
        // One value: width w / 1.4 = 500 from x = 100, height h - 14.
        const QImage image = render({5}, QStringLiteral("Bar"));
        QCOMPARE(at(image, 102, 16), ChartDialog::kPalette[0]);
        QCOMPARE(at(image, 598, 16), ChartDialog::kPalette[0]);
        QCOMPARE(at(image, 97, 100), white);
        QCOMPARE(at(image, 603, 100), white);
        QCOMPARE(at(image, 350, 11), white);
    }

    void ninthBarReusesTheFirstColour()
    {
        // Equal values make every bar full height, so one probe row at y = 150 meets them all; 70
        // i + 35 is the middle of bar i. Bar 8, at x = 595, is the first to start the palette
        // over.
        QList<double> values(12, 1.0);
        const QImage image = render(values, QStringLiteral("Bar"), {840, 300});
        // slot = 840 / 16.8 = 50; bar i spans 70 i + 10 to 70 i + 60.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(at(image, 70 * i + 35, 150), ChartDialog::kPalette[i % 8]);
    }

    void pieSlicesRunClockwiseFromTwelve()
    {
        // 1, 1, 2: a quarter, a quarter and a half; the square is 292 wide around (350, 150).
        const QImage image = render({1, 1, 2}, QStringLiteral("Pie"));
        // The probes lie on the diagonals, about 85 pixels from the centre and inside the radius
        // of 146, each 45 degrees from a slice boundary. The half slice fills both left quadrants;
        // the last probe, 150 to the right, is just outside.
        QCOMPARE(at(image, 350 + 60, 150 - 60), ChartDialog::kPalette[0]);
        QCOMPARE(at(image, 350 + 60, 150 + 60), ChartDialog::kPalette[1]);
        QCOMPARE(at(image, 350 - 60, 150 + 60), ChartDialog::kPalette[2]);
        QCOMPARE(at(image, 350 - 60, 150 - 60), ChartDialog::kPalette[2]);
        QCOMPARE(at(image, 350 + 150, 150), white);
    }

    void lineRunsThroughItsPoints()
    {
        // Two values in 700 x 300: points (0, 290 - 0.5 * 280) = (0, 150) and (700, 10).
        const QImage image = render({1, 2}, QStringLiteral("Line"));
        QCOMPARE(at(image, 2, 150), ChartDialog::kPalette[0]);
        // Halfway between the points, (150 + 10) / 2 = 80. White 30 pixels below shows that the
        // area under the line is not filled.
        QCOMPARE(at(image, 350, 80), ChartDialog::kPalette[0]);
        QCOMPARE(at(image, 350, 110), white);
        QCOMPARE(at(image, 698, 10), ChartDialog::kPalette[0]);
        // A lone value is its own maximum, so it sits at y = 10 on the left edge, with no line
        // leading away from it.
        const QImage single = render({4}, QStringLiteral("Line"));
        QCOMPARE(at(single, 1, 10), ChartDialog::kPalette[0]);
        QCOMPARE(at(single, 350, 10), white);
    }

    // Values that would overflow a coordinate or an angle are clamped or skipped, never converted
    // blindly; each picture still paints its background and whatever part stays in range.
    // One large value beside small ones: each can still be read by pointing at it, the small bars
    // over their whole slot since they are too short to point at.
    void everyValueHasATooltip_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QString>("tip");
        const QList<double> skewed{1000, 1, 2.5};
        const QStringList names{"big", "one", "small"};
        // 700 x 300, slot 166.7: bar i from 233.3 i + 33.3, its slot from 233.3 i.
        QTest::newRow("tall bar") << "Bar" << skewed << names << QPoint(100, 150) << "big: 1000";
        // The bar is 286 / 1000, about 0.3 pixels high, yet the tip appears 280 pixels above it,
        // because x = 350 lies in its slot from 233.3 to 466.7.
        QTest::newRow("bar too short to see, from high above")
            << "Bar" << skewed << names << QPoint(350, 20) << "one: 1";
        QTest::newRow("gap beside a bar belongs to it") << "Bar" << skewed << names << QPoint(690, 295) << "small: 2.5";
        // The points stand at x = 0, 350 and 700, so the middle one is nearest. Without a label
        // the tip is the bare value, with no colon.
        QTest::newRow("point without a label") << "Line" << skewed << QStringList{} << QPoint(340, 5) << "1";
        QTest::newRow("nearest point") << "Line" << skewed << names << QPoint(600, 100) << "small: 2.5";
        QTest::newRow("big slice") << "Pie" << QList<double>{1, 1, 2} << names << QPoint(290, 150) << "small: 2";
        QTest::newRow("quarter slice") << "Pie" << QList<double>{1, 1, 2} << names << QPoint(410, 210) << "one: 1";
        QTest::newRow("outside the pie") << "Pie" << QList<double>{1, 1, 2} << names << QPoint(690, 150) << "";
    }
    void everyValueHasATooltip()
    {
        QFETCH(QString, mode);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, labels);
        QFETCH(QPoint, probe);
        QFETCH(QString, tip);
        ChartDialog::ChartWidget chart;
        chart.values = values;
        chart.labels = labels;
        chart.mode = mode;
        chart.resize(700, 300);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // A tip is already up before the event, so the row outside the pie proves that it is taken
        // away, and the others that its text is replaced.
        QToolTip::showText(chart.mapToGlobal(QPoint(1, 1)), QStringLiteral("stale"), &chart);
        // Sent straight to the widget, so the test depends on neither the real mouse position nor
        // the hover delay.
        QHelpEvent help(QEvent::ToolTip, probe, chart.mapToGlobal(probe));
        QApplication::sendEvent(&chart, &help);
        if (tip.isEmpty())
            QTRY_VERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());
        else
            QTRY_COMPARE(QToolTip::text(), tip);
    }

    // Labels sit inside a bar or slice that holds them and above a bar that does not; the
    // painted shapes are the ones checked above.
    void valuesAreLabelledWhereTheyFit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("white");
        const QList<double> skewed{1000, 1, 2.5};
        // The first bar spans 33.3 to 200 with its top near 14, so this area is all bar and any
        // white in it is the label.
        QTest::newRow("inside the top of a tall bar") << "Bar" << skewed << QRect(40, 16, 150, 14) << true;
        QTest::newRow("above a bar too short to hold it") << "Bar" << skewed << QRect(240, 250, 220, 46) << false;
        QTest::newRow("inside a pie slice") << "Pie" << QList<double>{1, 1, 2} << QRect(225, 140, 30, 20) << true;
        // The middle point is at (350, 290 - 2 / 3 * 280), about y = 103; the area ends at y = 94,
        // above it.
        QTest::newRow("above a line's point") << "Line" << QList<double>{1, 2, 3} << QRect(335, 75, 30, 20) << false;
    }
    void valuesAreLabelledWhereTheyFit()
    {
        QFETCH(QString, mode);
        QFETCH(QList<double>, values);
        QFETCH(QRect, area);
        // Hides the colour of the same name for the rest of this function: here it says which ink
        // to count.
        QFETCH(bool, white);
        const QImage image = render(values, mode);
        // How many pixels a label inks depends on the font, so only a low minimum is asked for.
        QVERIFY(inked(image, area, white) > 3);
    }

    void labelsThatDoNotFitAreLeftOut()
    {
        // 60 bars of 1000 in 460 pixels: a slot of 7.7 pixels holds no "1000", so nothing but
        // bars, the white background and the base line is painted.
        const QImage image = render(QList<double>(60, 1000), QStringLiteral("Bar"), {460, 260});
        // Sixty bars run through all eight colours, so a count of 0 also needs every one of them
        // to fail the grey test in inked.
        QCOMPARE(inked(image, QRect(0, 0, 460, 257), false), 0);
    }

    void extremeValuesStillPaint_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");
        // The sum is 0, so a share worked out as value / sum would divide by zero.
        QTest::newRow("pie whose values cancel out")
            << QList<double>{1, -1} << "Pie" << QPoint(350, 150) << ChartDialog::kPalette[1];
        // The sum exceeds the largest double and becomes infinite, which would make each plain
        // share 0; the probe still expects the first half slice, on the right.
        QTest::newRow("pie of huge values")
            << QList<double>{1e308, 1e308} << "Pie" << QPoint(350 + 60, 150) << ChartDialog::kPalette[0];
        QTest::newRow("pie with an infinite value") << QList<double>{qInf(), 1} << "Pie" << QPoint(5, 5) << white;
        QTest::newRow("bar of a huge negative value") << QList<double>{-1e300, 1} << "Bar" << QPoint(100, 100) << white;
        QTest::newRow("bar next to a huge negative value")
            << QList<double>{-1e300, 1} << "Bar" << QPoint(450, 100) << ChartDialog::kPalette[1];
        // A NaN compares false with everything, so it must not spoil the search for the maximum:
        // the bar of 1 still has to reach full height.
        QTest::newRow("bar with a NaN") << QList<double>{qQNaN(), 1} << "Bar" << QPoint(450, 100)
                                        << ChartDialog::kPalette[1];
        QTest::newRow("line down to a huge negative value")
            << QList<double>{1, -1e300} << "Line" << QPoint(2, 10) << ChartDialog::kPalette[0];
        QTest::newRow("line with an infinite value") << QList<double>{qInf(), 1} << "Line" << QPoint(350, 200) << white;
    }
    void extremeValuesStillPaint()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, mode);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        const QImage image = render(values, mode);
        // Holds at a device pixel ratio of 1, which the probe coordinates throughout these tests
        // assume as well.
        QCOMPARE(image.size(), QSize(700, 300));
        QCOMPARE(at(image, probe.x(), probe.y()), expected);
    }
};

// Makes a QApplication, which the widgets here need; a guiless main would not do.
QTEST_MAIN(TestChartDialog)
#include "tst_chartdialog.moc"
