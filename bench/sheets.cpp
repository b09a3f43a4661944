// The sheets follow the workloads named for the benchmarks; each carries one probe cell whose
// expected shown text was worked out by hand, so a benchmark of a wrong or cut-short pass fails.
#include "sheets.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"

namespace {
using Geometry::kColumns;
using Geometry::kRows;

QString key(int row, int col)
{
    return cellKey(row, col);
}

BenchSheets::Sheet dense()
{
    // Numbers in A; every other cell combines its left and upper neighbours.
    BenchSheets::Sheet s{"dense", {}, false, QStringLiteral("C2"), QString()};
    for (int row = 0; row < kRows; ++row) {
        s.cells.insert(key(row, 0), QString::number(row + 1));
        for (int col = 1; col < kColumns; ++col) {
            const QString left = key(row, col - 1);
            s.cells.insert(key(row, col),
                           row == 0 ? QStringLiteral("=%1*2+1").arg(left)
                                    : QStringLiteral("=%1-%2/2").arg(left, key(row - 1, col)));
        }
    }
    // B1 = 3, C1 = 7, B2 = 2 - 1.5 = 0.5, C2 = 0.5 - 3.5 = -3.
    s.probeShown = QStringLiteral("-3");
    s.editKey = QStringLiteral("A2");
    s.editTexts[0] = QStringLiteral("2");
    s.editTexts[1] = QStringLiteral("3");
    return s;
}

BenchSheets::Sheet runningTotals()
{
    BenchSheets::Sheet s{"running_totals", {}, false, QStringLiteral("D50"), QStringLiteral("49")};
    for (int row = 0; row < kRows; ++row) {
        const int n = row + 1;
        s.cells.insert(key(row, 0), QString::number(n));
        s.cells.insert(key(row, 1), QStringLiteral("=SUM(A$1:A%1)").arg(n));
        s.cells.insert(key(row, 2), QStringLiteral("=AVERAGE(A$1:A%1)").arg(n));
        s.cells.insert(key(row, 3), QStringLiteral("=MAX(A$1:A%1)-MIN(A$1:A%1)").arg(n));
    }
    s.editKey = QStringLiteral("A2");
    s.editTexts[0] = QStringLiteral("2");
    s.editTexts[1] = QStringLiteral("3");
    return s;
}

BenchSheets::Sheet chain()
{
    // Column A holds 1s, so row n of column c sums to C(n + c - 1, c), a check that every link ran.
    BenchSheets::Sheet s{"chain", {}, false, QStringLiteral("C3"), QStringLiteral("6")};
    for (int row = 0; row < kRows; ++row) {
        s.cells.insert(key(row, 0), QStringLiteral("1"));
        for (int col = 1; col < kColumns; ++col) {
            s.cells.insert(key(row, col),
                           row == 0 ? QStringLiteral("=%1").arg(key(row, col - 1))
                                    : QStringLiteral("=%1+%2").arg(key(row - 1, col), key(row, col - 1)));
        }
    }
    s.editKey = QStringLiteral("A2");
    s.editTexts[0] = QStringLiteral("1");
    s.editTexts[1] = QStringLiteral("2");
    return s;
}

BenchSheets::Sheet lookup()
{
    // A: keys 1..50, B: names, C: amounts 10 * key; the other columns look them up.
    BenchSheets::Sheet s{"lookup", {}, false, QStringLiteral("G10"), QStringLiteral("9")};
    for (int row = 0; row < kRows; ++row) {
        const int n = row + 1;
        s.cells.insert(key(row, 0), QString::number(n));
        s.cells.insert(key(row, 1), QStringLiteral("item%1").arg(n));
        s.cells.insert(key(row, 2), QString::number(10 * n));
        s.cells.insert(key(row, 3), QStringLiteral("=VLOOKUP(%1,$A$1:$C$50,3,FALSE)").arg(51 - n));
        s.cells.insert(key(row, 4), QStringLiteral("=INDEX($B$1:$B$50,MATCH(%1,$A$1:$A$50,0))").arg(51 - n));
        s.cells.insert(key(row, 5), QStringLiteral("=SUMIF($A$1:$A$50,\">\"&A%1,$C$1:$C$50)").arg(n));
        s.cells.insert(key(row, 6), QStringLiteral("=COUNTIF($C$1:$C$50,\"<\"&C%1)").arg(n));
    }
    s.editKey = QStringLiteral("C2");
    s.editTexts[0] = QStringLiteral("20");
    s.editTexts[1] = QStringLiteral("21");
    return s;
}

BenchSheets::Sheet cumulative()
{
    // B1 = 1 and B_i = SUM(B$1:B_(i-1)) + 1, so B_i = 2^(i-1): B50 = 2^49.
    BenchSheets::Sheet s{"cumulative", {}, false, QStringLiteral("B50"), QStringLiteral("562949953421312")};
    s.cells.insert(QStringLiteral("B1"), QStringLiteral("1"));
    for (int n = 2; n <= kRows; ++n)
        s.cells.insert(key(n - 1, 1), QStringLiteral("=SUM(B$1:B%1)+1").arg(n - 1));
    s.editKey = QStringLiteral("B1");
    s.editTexts[0] = QStringLiteral("1");
    s.editTexts[1] = QStringLiteral("2");
    return s;
}

BenchSheets::Sheet text()
{
    BenchSheets::Sheet s{"text", {}, false, QStringLiteral("E12"), QStringLiteral("long")};
    for (int row = 0; row < kRows; ++row) {
        const int n = row + 1;
        s.cells.insert(key(row, 0), QStringLiteral("word %1").arg(n));
        s.cells.insert(key(row, 1), QStringLiteral("=LEN(A%1)").arg(n));
        s.cells.insert(key(row, 2), QStringLiteral("=UPPER(A%1)").arg(n));
        s.cells.insert(key(row, 3), QStringLiteral("=CONCATENATE(A%1,\"-\",B%1)").arg(n));
        s.cells.insert(key(row, 4), QStringLiteral("=IF(B%1>6,\"long\",\"short\")").arg(n));
    }
    s.editKey = QStringLiteral("A2");
    s.editTexts[0] = QStringLiteral("word 2");
    s.editTexts[1] = QStringLiteral("word 22");
    return s;
}

BenchSheets::Sheet cyclic()
{
    // Every cell sums the whole column, itself included: all cycle cuts, no reuse. The probe is
    // only that the pass finishes with some shown text.
    BenchSheets::Sheet s{"cyclic", {}, true, QString(), QString()};
    for (int row = 0; row < kRows; ++row)
        s.cells.insert(key(row, 1), QStringLiteral("=SUM(B$1:B$50)"));
    s.editKey = QStringLiteral("B1");
    s.editTexts[0] = QStringLiteral("=SUM(B$1:B$50)");
    s.editTexts[1] = QStringLiteral("=SUM(B$1:B$50)+1");
    return s;
}
BenchSheets::Sheet wholeGridChain(bool towardsTheEnd)
{
    // Each cell reads its neighbour in reading order and adds 1; the chain's last cell holds 1,
    // so every cell shows how many cells its chain covers. Reading the next cell, A1 is visited
    // first and needs all 1,299 others; reading the previous one, Z50 shows 1300.
    BenchSheets::Sheet s{towardsTheEnd ? "chain_next" : "chain_previous",
                         {},
                         false,
                         towardsTheEnd ? QStringLiteral("A1") : QStringLiteral("Z50"),
                         QStringLiteral("1300")};
    constexpr int kCells = kRows * kColumns;
    for (int at = 0; at < kCells; ++at) {
        const int read = towardsTheEnd ? at + 1 : at - 1;
        s.cells.insert(key(at / kColumns, at % kColumns),
                       read < 0 || read >= kCells
                           ? QStringLiteral("1")
                           : QStringLiteral("=%1*1+1").arg(key(read / kColumns, read % kColumns)));
    }
    // Reading the next cell, A2's link changes A2 and row 1; reading the previous, A1 heads the
    // chain and every cell changes.
    s.editKey = towardsTheEnd ? QStringLiteral("A2") : QStringLiteral("A1");
    s.editTexts[0] = towardsTheEnd ? QStringLiteral("=B2*1+1") : QStringLiteral("1");
    s.editTexts[1] = towardsTheEnd ? QStringLiteral("=B2*1+2") : QStringLiteral("2");
    return s;
}

BenchSheets::Sheet criteriaTable()
{
    // A: ids 1..50, B: one of five groups, C: amounts 10 * id; D sums and E counts the row's
    // group, F finds the row's amount by id.
    // Group 2 holds the ids 2, 7, ..., 47, whose amounts add up to 2450; row 7 is in that group.
    BenchSheets::Sheet s{"criteria_table", {}, false, QStringLiteral("D7"), QStringLiteral("2450")};
    for (int row = 0; row < kRows; ++row) {
        const int n = row + 1;
        s.cells.insert(key(row, 0), QString::number(n));
        s.cells.insert(key(row, 1), QStringLiteral("group%1").arg(n % 5));
        s.cells.insert(key(row, 2), QString::number(10 * n));
        s.cells.insert(key(row, 3), QStringLiteral("=SUMIF($B$1:$B$50,B%1,$C$1:$C$50)").arg(n));
        s.cells.insert(key(row, 4), QStringLiteral("=COUNTIF($B$1:$B$50,B%1)").arg(n));
        s.cells.insert(key(row, 5), QStringLiteral("=VLOOKUP(A%1,$A$1:$C$50,3,FALSE)").arg(n));
    }
    s.editKey = QStringLiteral("C2");
    s.editTexts[0] = QStringLiteral("20");
    s.editTexts[1] = QStringLiteral("21");
    return s;
}
} // namespace

QList<BenchSheets::Sheet> BenchSheets::all()
{
    QList<Sheet> sheets{dense(),
                        runningTotals(),
                        chain(),
                        lookup(),
                        cumulative(),
                        text(),
                        wholeGridChain(true),
                        wholeGridChain(false),
                        criteriaTable(),
                        cyclic()};
    for (Sheet &sheet : sheets)
        sheet.stored = Workbook::write(sheet.cells);
    return sheets;
}

void BenchSheets::load(SheetModel &model, const Sheet &sheet)
{
    model.open(sheet.stored);
}

QString BenchSheets::probe(const SheetModel &model, const Sheet &sheet)
{
    if (sheet.probeKey.isEmpty())
        return sheet.probeShown;
    const int row = sheet.probeKey.mid(1).toInt() - 1;
    const int col = sheet.probeKey.front().unicode() - u'A';
    return model.shown(row, col);
}

void BenchSheets::edit(SheetModel &model, const Sheet &sheet, int turn)
{
    const int row = sheet.editKey.mid(1).toInt() - 1;
    const int col = sheet.editKey.front().unicode() - u'A';
    model.editCell(row, col, sheet.editTexts[turn % 2]);
}

void BenchSheets::recomputeAll(SheetModel &model)
{
    model.recomputeAll();
}

QJsonObject BenchSheets::withReader(const Sheet &sheet)
{
    Workbook::Book book;
    book.sheets.resize(2);
    book.sheets[0].name = QStringLiteral("Sheet1");
    book.sheets[0].cells = sheet.cells;
    book.sheets[1].name = QStringLiteral("Reader");
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            book.sheets[1].cells.insert(key(row, col), QStringLiteral("=Sheet1!") + key(row, col));
    return Workbook::write(book);
}

QString BenchSheets::readerProbe(const SheetModel &model, const Sheet &sheet)
{
    if (sheet.probeKey.isEmpty())
        return sheet.probeShown;
    return model.shownOn(1, sheet.probeKey.mid(1).toInt() - 1, sheet.probeKey.front().unicode() - u'A');
}

QJsonObject BenchSheets::twentySixSheets()
{
    const Sheet month = dense();
    Workbook::Book book;
    for (int n = 1; n <= 26; ++n) {
        Workbook::Data sheet;
        sheet.name = QStringLiteral("Month %1").arg(n);
        sheet.cells = month.cells;
        if (n > 1)
            sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("='Month %1'!A1+1").arg(n - 1));
        book.sheets.append(sheet);
    }
    return Workbook::write(book);
}

QString BenchSheets::twentySixProbe(const SheetModel &model)
{
    return model.shownOn(25, 0, 0);
}
