// The model's recompute pass without a window, on every benchmark sheet, four ways: a first pass
// from a fresh model and engine (parsing included), a warm pass over all positions with the
// engine kept as the window keeps it, one edit followed by its recompute, and the same edit with
// a second sheet reading every position of the first. Besides, opening and computing a workbook
// of 26 sheets that read one another.
#include "model/sheetmodel.h"
#include "sheets.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// Skips the benchmark, with the reason, unless the probe cell shows what it must.
bool probed(benchmark::State &state, const SheetModel &model, const BenchSheets::Sheet &sheet)
{
    const QString shown = BenchSheets::probe(model, sheet);
    if (shown == sheet.probeShown)
        return true;
    state.SkipWithError(
        qPrintable(QStringLiteral("%1 shows %2, expected %3").arg(sheet.probeKey, shown, sheet.probeShown)));
    return false;
}

void firstPass(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    for (auto _ : state) {
        auto model = std::make_unique<SheetModel>();
        BenchSheets::load(*model, sheet);
        model->recompute();
        state.PauseTiming();
        const bool ok = probed(state, *model, sheet);
        model.reset();
        state.ResumeTiming();
        if (!ok)
            return;
    }
}

// Opens the sheet in the model and computes it; false (the benchmark skipped) if it went wrong.
bool opened(benchmark::State &state, SheetModel &model, const BenchSheets::Sheet &sheet)
{
    BenchSheets::load(model, sheet);
    model.recompute();
    return probed(state, model, sheet);
}

void warmPass(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    SheetModel model;
    if (!opened(state, model, sheet))
        return;
    for (auto _ : state) {
        BenchSheets::recomputeAll(model);
        benchmark::DoNotOptimize(model.shown(0, 0).constData());
    }
}

void editPass(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    SheetModel model;
    if (!opened(state, model, sheet))
        return;
    int turn = 1; // the loaded sheet holds text 0, so the first edit changes it
    for (auto _ : state) {
        BenchSheets::edit(model, sheet, turn++);
        model.recompute();
        benchmark::DoNotOptimize(model.shown(0, 0).constData());
    }
}
void editTwoSheets(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    SheetModel model;
    model.open(BenchSheets::withReader(sheet));
    model.recompute();
    if (!probed(state, model, sheet))
        return;
    int turn = 1;
    for (auto _ : state) {
        BenchSheets::edit(model, sheet, turn++);
        model.recompute();
        benchmark::DoNotOptimize(model.shownOn(1, 0, 0).constData());
    }
    // The last edit reached the second sheet.
    BenchSheets::edit(model, sheet, 0);
    model.recompute();
    if (BenchSheets::readerProbe(model, sheet) != sheet.probeShown)
        state.SkipWithError("the second sheet does not show what the first does");
}

void openTwentySixSheets(benchmark::State &state)
{
    const QJsonObject stored = BenchSheets::twentySixSheets();
    for (auto _ : state) {
        auto model = std::make_unique<SheetModel>();
        model->open(stored);
        model->recompute();
        state.PauseTiming();
        const QString shown = BenchSheets::twentySixProbe(*model);
        model.reset();
        state.ResumeTiming();
        if (shown != BenchSheets::kTwentySixProbe) {
            state.SkipWithError(qPrintable(QStringLiteral("the last sheet's A1 shows %1").arg(shown)));
            return;
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    // The sheets must outlive the benchmarks that refer to them.
    static const QList<BenchSheets::Sheet> sheets = BenchSheets::all();
    const std::pair<const char *, void (*)(benchmark::State &, const BenchSheets::Sheet &)> kinds[] = {
        {"first_pass/", firstPass}, {"warm_pass/", warmPass}, {"edit/", editPass}, {"edit_two_sheets/", editTwoSheets}};
    for (const auto &[prefix, run] : kinds) {
        for (const BenchSheets::Sheet &sheet : sheets) {
            benchmark::RegisterBenchmark((QByteArray(prefix) + sheet.name).constData(), run, sheet)
                ->Unit(sheet.cyclic ? benchmark::kMillisecond : benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("open_26_sheets", openTwentySixSheets)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
