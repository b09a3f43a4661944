// The model's recompute after an edit evaluates only what the edit can reach, and its result is
// always the full recompute's: random edit sequences (typing, writes, paste, clear, formats, undo,
// redo, import, open) on random sheets, and on workbooks of three sheets whose formulas read each
// other (with sheets added, renamed, moved and deleted between the edits), each state compared
// with a fresh model that computes everything.
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QBuffer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

namespace {
// Sheets in the top-left corner: data, formulas over cells and ranges (also over formulas),
// chains running down a column, and now and then a reference upward that closes a cycle.
class Scribbler {
public:
    static constexpr int kRows = 12;
    static constexpr int kCols = 4;

    // With qualifiers, a reference or range names one of them one time in four.
    explicit Scribbler(quint32 seed, const QStringList &qualifiers = {}) : rng(seed), qualifiers(qualifiers) {}

    int below(int n) { return int(rng.bounded(quint32(n))); }

    QString text(int row)
    {
        switch (below(8)) {
        case 0:
            return QString();
        case 1:
            return oneOf({"abc", "TRUE", " 7 ", "x"});
        case 2:
        case 3:
            return QString::number(below(20) - 5);
        default:
            return QLatin1Char('=') + formula(row);
        }
    }

    SheetModel::Map sheet()
    {
        SheetModel::Map cells;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                const QString t = text(r);
                if (!t.isEmpty())
                    cells.insert(cellKey(r, c), t);
            }
        }
        return cells;
    }

    QString oneOf(std::initializer_list<const char *> options)
    {
        return QString::fromLatin1(*(options.begin() + below(int(options.size()))));
    }

private:
    QString qualifier()
    {
        return !qualifiers.isEmpty() && below(4) == 0 ? qualifiers.at(below(int(qualifiers.size()))) + QLatin1Char('!')
                                                      : QString();
    }

    // Mostly downward, so chains form; one reference in ten may go anywhere.
    QString ref(int row)
    {
        const QString sheet = qualifier();
        const int r = below(10) == 0 || row + 1 >= kRows ? below(kRows) : row + 1 + below(std::min(3, kRows - row - 1));
        return sheet + cellKey(r, below(kCols));
    }

    QString range(int row)
    {
        const QString sheet = qualifier();
        const int top = std::min(kRows - 1, row + 1 + below(3));
        const int left = below(kCols);
        return sheet + cellKey(top, left) + QLatin1Char(':')
            + cellKey(std::min(kRows - 1, top + below(3)), std::min(kCols - 1, left + below(2)));
    }

    QString formula(int row)
    {
        switch (below(9)) {
        case 0:
            return ref(row) + QStringLiteral("+1");
        case 1:
            return QStringLiteral("SUM(%1)*2").arg(range(row));
        case 2:
            return QStringLiteral("%1&\"-\"&%2").arg(ref(row), ref(row));
        case 3:
            return QStringLiteral("COUNTIF(%1,\">1\")+%2").arg(range(row), ref(row));
        case 4:
            return QStringLiteral("IFERROR(%1/%2,\"none\")").arg(ref(row), ref(row));
        case 5:
            return QStringLiteral("VLOOKUP(%1,%2,1,FALSE)").arg(ref(row), range(row));
        case 6:
            return QStringLiteral("MAX(%1,%2)-MIN(%1)").arg(range(row), ref(row));
        case 7:
            return QStringLiteral("%1:%2").arg(ref(row), ref(row));
        default:
            return QStringLiteral("LEN(UPPER(%1))*%2").arg(ref(row), ref(row));
        }
    }

    QRandomGenerator rng;
    QStringList qualifiers;
};

// What a model shows, both texts of every position of the rows given (all by default).
QStringList showing(const SheetModel &model, int rows = Geometry::kRows)
{
    QStringList texts;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < Geometry::kColumns; ++col)
            texts << model.shown(row, col) + QLatin1Char('|') + model.shownRaw(row, col);
    }
    return texts;
}

// What a model that computes everything shows on the same maps.
QStringList computedAfresh(const SheetModel &model, int rows = Geometry::kRows)
{
    static SheetModel fresh;
    fresh.open(model.workbook());
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < Geometry::kColumns; ++col)
            fresh.setFormat(row, col, model.formats().value(cellKey(row, col)));
    }
    fresh.recomputeAll();
    return showing(fresh, rows);
}
} // namespace

class TestRecompute : public QObject {
    Q_OBJECT

private slots:
    void editsEqualAFullRecompute();
    void editsAcrossSheetsEqualAFullRecompute();
    void editReachesOnlyItsReaders_data();
    void editReachesOnlyItsReaders();
};

// Under AddressSanitizer every step costs tens of times more; a tenth of the sheets still takes
// each kind of step many times.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSheets = 10;
#else
constexpr int kSheets = 100;
#endif

void TestRecompute::editsEqualAFullRecompute()
{
    Scribbler scribbler(20250302);
    int steps = 0;
    int incrementalSteps = 0;
    for (int sheet = 0; sheet < kSheets; ++sheet) {
        SheetModel model;
        model.open(Workbook::write(scribbler.sheet()));
        model.recompute();
        for (int step = 0; step < 20; ++step) {
            const int row = scribbler.below(Scribbler::kRows);
            const int col = scribbler.below(Scribbler::kCols);
            QString what;
            switch (scribbler.below(15)) {
            case 0:
                what = QStringLiteral("format");
                model.setFormat(row, col, scribbler.oneOf({"", "currency", "percent", "comma"}));
                break;
            case 1:
                what = QStringLiteral("undo");
                model.undo();
                break;
            case 2:
                what = QStringLiteral("redo");
                model.redo();
                break;
            case 3: {
                what = QStringLiteral("import");
                QByteArray csv = QByteArrayLiteral("1,2\n=A1+B1,=A2*2\n");
                QBuffer buffer(&csv);
                buffer.open(QIODevice::ReadOnly);
                model.importCsv(buffer);
                break;
            }
            case 4:
                what = QStringLiteral("open");
                model.open(Workbook::write(scribbler.sheet()));
                break;
            case 5:
                what = QStringLiteral("paste at %1").arg(cellKey(row, col));
                model.pasteTexts(row, col, {{scribbler.text(row), scribbler.text(row)}, {scribbler.text(row)}});
                break;
            case 6:
                what = QStringLiteral("clear from %1").arg(cellKey(row, col));
                model.clearCells({QRect(col, row, 2, 2)});
                break;
            case 7:
                what = QStringLiteral("write %1").arg(cellKey(row, col));
                model.writeCell(row, col, scribbler.text(row));
                break;
            default:
                what = QStringLiteral("edit %1").arg(cellKey(row, col));
                model.editCell(row, col, scribbler.text(row));
                break;
            }
            // The model recomputes after each of its changes; a full pass reports every position as
            // changed.
            incrementalSteps += model.changedPositions().size() < Geometry::kRows * Geometry::kColumns ? 1 : 0;
            ++steps;
            // Edits, imports and opened sheets stay within the scribbler's rows.
            const QStringList expected = computedAfresh(model, Scribbler::kRows);
            const QStringList actual = showing(model, Scribbler::kRows);
            for (qsizetype at = 0; at < expected.size(); ++at) {
                // The message is built only for a failure: QVERIFY2 would build it for every cell.
                if (actual[at] != expected[at])
                    QFAIL(qPrintable(QStringLiteral("sheet %1 step %2 (%3), %4: %5, computed afresh %6")
                                         .arg(sheet)
                                         .arg(step)
                                         .arg(what, cellKey(int(at) / Geometry::kColumns, int(at) % Geometry::kColumns),
                                              actual[at], expected[at])));
            }
        }
    }
    // Most steps must have taken the incremental way, or the comparison proves little.
    QVERIFY2(incrementalSteps * 10 > steps * 9,
             qPrintable(QStringLiteral("%1 of %2").arg(incrementalSteps).arg(steps)));
}

// Every sheet's shown texts, in the scribbler's rows, for a model of several sheets.
QStringList showingEverySheet(const SheetModel &model)
{
    QStringList texts;
    for (int sheet = 0; sheet < model.sheetCount(); ++sheet)
        for (int row = 0; row < Scribbler::kRows; ++row)
            for (int col = 0; col < Geometry::kColumns; ++col)
                texts << model.sheetNames().at(sheet) + QLatin1Char('!') + cellKey(row, col) + QLatin1Char('=')
                        + model.shownOn(sheet, row, col);
    return texts;
}

void TestRecompute::editsAcrossSheetsEqualAFullRecompute()
{
    // Names in every case and quoting, one of them no sheet until it is added or renamed to.
    Scribbler scribbler(20261214, {"Sheet1", "DATA", "'Q1 budget'", "'q1 BUDGET'", "Sheet4", "Later"});
    const auto book = [&scribbler] {
        QJsonArray sheets;
        for (const char *name : {"Sheet1", "Data", "Q1 budget"}) {
            Workbook::Data sheet;
            sheet.name = QLatin1String(name);
            sheet.cells = scribbler.sheet();
            sheets.append(Workbook::writeSheet(sheet));
        }
        return QJsonObject{{QStringLiteral("sheets"), sheets}};
    };
    int steps = 0;
    int incrementalSteps = 0;
    for (int round = 0; round < kSheets / 4; ++round) {
        SheetModel model;
        model.open(book());
        for (int step = 0; step < 24; ++step) {
            model.setCurrentSheet(scribbler.below(model.sheetCount()));
            const int row = scribbler.below(Scribbler::kRows);
            const int col = scribbler.below(Scribbler::kCols);
            QString what = QStringLiteral("on %1: ").arg(model.sheetNames().at(model.currentSheet()));
            bool sheets = true;
            switch (scribbler.below(20)) {
            case 0:
                what += QStringLiteral("add");
                model.addSheet();
                break;
            case 1:
                what += QStringLiteral("rename");
                model.renameSheet(model.currentSheet(), scribbler.oneOf({"Later", "Data", "Sheet4", "Q1 budget"}));
                break;
            case 2:
                what += QStringLiteral("delete");
                model.removeSheet(model.currentSheet());
                break;
            case 3:
                what += QStringLiteral("move");
                model.moveSheet(model.currentSheet(), scribbler.below(model.sheetCount()));
                break;
            case 4:
                what += QStringLiteral("undo");
                model.undo();
                break;
            case 5:
                what += QStringLiteral("insert a row at %1").arg(row + 1);
                model.insertLines(Rearrange::Axis::Rows, row, 1);
                break;
            case 6:
                what += QStringLiteral("delete row %1").arg(row + 1);
                model.removeLines(Rearrange::Axis::Rows, row, 1);
                break;
            default:
                sheets = false;
                what += QStringLiteral("edit %1").arg(cellKey(row, col));
                model.editCell(row, col, scribbler.text(row));
                break;
            }
            if (!sheets) {
                incrementalSteps += model.changedPositions().size() < model.sheetCount() * SheetModel::kCells ? 1 : 0;
                ++steps;
            }
            static SheetModel fresh;
            fresh.open(model.workbook());
            fresh.recomputeAll();
            const QStringList expected = showingEverySheet(fresh);
            const QStringList actual = showingEverySheet(model);
            QCOMPARE(actual.size(), expected.size());
            for (qsizetype at = 0; at < expected.size(); ++at) {
                if (actual[at] != expected[at])
                    QFAIL(qPrintable(QStringLiteral("round %1 step %2 (%3): %4, computed afresh %5")
                                         .arg(round)
                                         .arg(step)
                                         .arg(what, actual[at], expected[at])));
            }
        }
    }
    QVERIFY2(incrementalSteps * 10 > steps * 9,
             qPrintable(QStringLiteral("%1 of %2").arg(incrementalSteps).arg(steps)));
}

// The cell source is read only for what an edit can change: the edited cell, what reads it, and
// the cells those read that the last pass could not vouch for.
void TestRecompute::editReachesOnlyItsReaders_data()
{
    QTest::addColumn<SheetModel::Map>("cells");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<int>("maxReads");

    SheetModel::Map chain;
    for (int row = 1; row < Geometry::kRows; ++row)
        chain.insert(QStringLiteral("A%1").arg(row), QStringLiteral("=A%1+1").arg(row + 1));
    chain.insert(QStringLiteral("A50"), QStringLiteral("1"));
    chain.insert(QStringLiteral("C1"), QStringLiteral("=SUM(A1:A3)"));
    chain.insert(QStringLiteral("D1"), QStringLiteral("5"));
    QTest::newRow("a cell nothing reads") << chain << "D1"
                                          << "6" << QStringList{"D1"} << 1;
    QTest::newRow("the top of a chain, read by a range") << chain << "A1"
                                                         << "=A2+2" << QStringList{"A1", "C1"} << 6;
    QTest::newRow("the end of a chain") << chain << "A50"
                                        << "2" << QStringList() << 50 * 2;

    // Ranges are recorded by their columns' rows, not cell by cell: a cell inside, beside, below
    // and at the corners of a wide range read far away, and a formula reading one column twice.
    // Reading the range again reads each of its cells once.
    SheetModel::Map far{{QStringLiteral("Z50"), QStringLiteral("=SUM(B2:D40)")},
                        {QStringLiteral("Y50"), QStringLiteral("=SUM(C5:C6)+COUNT(C6:C9)")}};
    for (const char *key : {"B2", "C30", "D40", "E30", "C41", "A2", "C6"})
        far.insert(QLatin1String(key), QStringLiteral("1"));
    QTest::newRow("inside a wide range") << far << "C30"
                                         << "2" << QStringList{"C30", "Z50"} << 3 * 39;
    QTest::newRow("a range's top left corner") << far << "B2"
                                               << "2" << QStringList{"B2", "Z50"} << 3 * 39;
    QTest::newRow("a range's bottom right corner") << far << "D40"
                                                   << "2" << QStringList{"D40", "Z50"} << 3 * 39;
    QTest::newRow("beside a range") << far << "E30"
                                    << "2" << QStringList{"E30"} << 1;
    QTest::newRow("below a range") << far << "C41"
                                   << "2" << QStringList{"C41"} << 1;
    QTest::newRow("left of a range") << far << "A2"
                                     << "2" << QStringList{"A2"} << 1;
    QTest::newRow("in two ranges of two formulas") << far << "C6"
                                                   << "2" << QStringList{"C6", "Y50", "Z50"} << 3 * 39 + 2 + 4;
}

void TestRecompute::editReachesOnlyItsReaders()
{
    QFETCH(SheetModel::Map, cells);
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QStringList, changed);
    QFETCH(int, maxReads);
    SheetModel model;
    model.open(Workbook::write(cells));
    model.recompute();
    int reads = 0;
    const auto read = model.engine().cellSource;
    model.engine().cellSource = [&](const QString &key) {
        ++reads;
        return read(key);
    };
    model.editCell(edit.mid(1).toInt() - 1, edit.front().unicode() - u'A', text);
    QStringList shownChanged;
    for (int at : model.changedPositions())
        shownChanged << cellKey(at / Geometry::kColumns, at % Geometry::kColumns);
    if (!changed.isEmpty())
        QCOMPARE(shownChanged, changed);
    else
        QCOMPARE(shownChanged.size(), Geometry::kRows + 1); // the whole chain and the sum over its top
    QVERIFY2(reads <= maxReads, qPrintable(QString::number(reads)));
    QCOMPARE(showing(model), computedAfresh(model));
}

QTEST_APPLESS_MAIN(TestRecompute)
#include "tst_recompute.moc"
