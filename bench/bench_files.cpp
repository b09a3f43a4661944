// Files of other spreadsheets: the 26-sheet workbook of the benchmark sheets written as .xlsx and
// .ods bytes, and read back from them as "Open file…" reads a file, the unzipping and the XML
// parsing included.
#include "files/sheetfiles.h"
#include "model/workbook.h"
#include "sheets.h"

#include <benchmark/benchmark.h>

namespace {
void writeFile(benchmark::State &state, SheetFiles::Kind kind)
{
    const QJsonObject content = BenchSheets::twentySixSheets();
    for (auto _ : state) {
        SheetFiles::Written written;
        const QByteArray bytes = SheetFiles::writeBytes(kind, content, written);
        if (!written.ok()) {
            state.SkipWithError(qPrintable(written.error));
            return;
        }
        benchmark::DoNotOptimize(bytes.constData());
        state.counters["bytes"] = double(bytes.size());
    }
}

void readFile(benchmark::State &state, SheetFiles::Kind kind)
{
    const QJsonObject content = BenchSheets::twentySixSheets();
    SheetFiles::Written written;
    const QByteArray bytes = SheetFiles::writeBytes(kind, content, written);
    for (auto _ : state) {
        const SheetFiles::Read read = SheetFiles::readBytes(bytes, kind);
        state.PauseTiming();
        // Every sheet came back with every cell.
        const Workbook::Book book = Workbook::read(read.content);
        const bool whole = read.ok() && book.sheets.size() == 26 && book.sheets.last().cells.size() == 1300;
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError(read.ok() ? "the workbook came back short" : qPrintable(read.error));
            return;
        }
    }
}
} // namespace

BENCHMARK_CAPTURE(writeFile, xlsx_26_sheets, SheetFiles::Kind::Xlsx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeFile, ods_26_sheets, SheetFiles::Kind::Ods)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readFile, xlsx_26_sheets, SheetFiles::Kind::Xlsx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readFile, ods_26_sheets, SheetFiles::Kind::Ods)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
