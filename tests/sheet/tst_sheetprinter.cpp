// The printed sheet's page layout: which cells each page shows and in what order, for sheets that
// fit, run wider or taller than a page, with the options that take room and the model's widths;
// and the default column width, which is the grid's.
#include "model/sheetmodel.h"
#include "sheet/sheetgrid.h"
#include "sheet/sheetprinter.h"

#include <QHeaderView>
#include <QTest>

using Widths = QList<std::pair<int, int>>;

class TestSheetPrinter : public QObject {
    Q_OBJECT

    // Columns of 100, rows of 20, a row header of 40 and a footer of 24: a page of 520 x 150 has
    // room for 4 columns and 5 rows beside and below its headers, above its page number.
    static constexpr SheetPrinter::Metrics kMetrics{100, 20, 40, 24};

private slots:
    void pagesGoAcrossThenDown_data()
    {
        QTest::addColumn<QPoint>("lastCell"); // the used area reaches it: x a column, y a row
        QTest::addColumn<Widths>("widths");
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<bool>("pageNumbers");
        QTest::addColumn<QList<QRect>>("pages");

        const QSizeF page(520, 150);
        const auto cells = [](const char *from, const char *to) {
            const auto at = [](const char *key) { return QPoint(key[0] - 'A', QByteArray(key + 1).toInt() - 1); };
            return QRect(at(from), at(to));
        };
        QTest::newRow("a sheet that fits one page is one page")
            << QPoint(2, 4) << Widths{} << QSizeF(680, 1009) << true << true << QList<QRect>{cells("A1", "C5")};
        QTest::newRow("wider than a page: bands of columns from left to right")
            << QPoint(9, 2) << Widths{} << page << true << true
            << QList<QRect>{cells("A1", "D3"), cells("E1", "H3"), cells("I1", "J3")};
        QTest::newRow("taller than a page: bands of rows downwards")
            << QPoint(1, 11) << Widths{} << page << true << true
            << QList<QRect>{cells("A1", "B5"), cells("A6", "B10"), cells("A11", "B12")};
        QTest::newRow("wider and taller: across the first rows, then down")
            << QPoint(9, 7) << Widths{} << page << true << true
            << QList<QRect>{cells("A1", "D5"), cells("E1", "H5"), cells("I1", "J5"),
                            cells("A6", "D8"), cells("E6", "H8"), cells("I6", "J8")};
        QTest::newRow("without headers a fifth column and a sixth row fit")
            << QPoint(9, 7) << Widths{} << page << false << true
            << QList<QRect>{cells("A1", "E6"), cells("F1", "J6"), cells("A7", "E8"), cells("F7", "J8")};
        QTest::newRow("without page numbers a sixth row fits")
            << QPoint(3, 7) << Widths{} << page << true << false << QList<QRect>{cells("A1", "D6"), cells("A7", "D8")};
        QTest::newRow("the model's widths decide what fits across")
            << QPoint(5, 2) << Widths{{1, 250}, {4, 60}} << page << true << true
            << QList<QRect>{cells("A1", "C3"), cells("D1", "F3")};
        QTest::newRow("a column wider than the page has a page of its own")
            << QPoint(2, 1) << Widths{{1, 900}} << page << true << true
            << QList<QRect>{cells("A1", "A2"), cells("B1", "B2"), cells("C1", "C2")};
        QTest::newRow("a page too short for a row still shows one")
            << QPoint(0, 1) << Widths{} << QSizeF(520, 30) << true << true
            << QList<QRect>{cells("A1", "A1"), cells("A2", "A2")};
    }
    void pagesGoAcrossThenDown()
    {
        QFETCH(QPoint, lastCell);
        QFETCH(Widths, widths);
        QFETCH(QSizeF, pageSize);
        QFETCH(bool, headers);
        QFETCH(bool, pageNumbers);
        QFETCH(QList<QRect>, pages);
        SheetModel model;
        model.editCell(lastCell.y(), lastCell.x(), QStringLiteral("x"));
        for (const auto &[col, width] : widths)
            model.setColumnWidth(col, width);
        SheetPrinter::Options options;
        options.headers = headers;
        options.pageNumbers = pageNumbers;
        QCOMPARE(SheetPrinter::pages(model, pageSize, options, kMetrics), pages);
    }

    void emptySheetHasNoPages()
    {
        SheetModel model;
        QVERIFY(SheetPrinter::pages(model, QSizeF(520, 150), {}, kMetrics).isEmpty());
    }

    void defaultColumnWidthIsTheGrids()
    {
        SheetModel model;
        SheetGrid grid(&model);
        QCOMPARE(SheetPrinter::metrics().columnWidth, grid.horizontalHeader()->defaultSectionSize());
    }
};

QTEST_MAIN(TestSheetPrinter)
#include "tst_sheetprinter.moc"
