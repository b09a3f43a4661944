// The model's recompute pass without a window, on every benchmark sheet, three ways: a first pass
// from a fresh model and engine (parsing included), a warm pass over all positions with the
// engine kept as the window keeps it, and one edit followed by its recompute.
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
} // namespace

int main(int argc, char **argv)
{
    // The sheets must outlive the benchmarks that refer to them.
    static const QList<BenchSheets::Sheet> sheets = BenchSheets::all();
    const std::pair<const char *, void (*)(benchmark::State &, const BenchSheets::Sheet &)> kinds[] = {
        {"first_pass/", firstPass}, {"warm_pass/", warmPass}, {"edit/", editPass}};
    for (const auto &[prefix, run] : kinds) {
        for (const BenchSheets::Sheet &sheet : sheets) {
            benchmark::RegisterBenchmark((QByteArray(prefix) + sheet.name).constData(), run, sheet)
                ->Unit(sheet.cyclic ? benchmark::kMillisecond : benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
