// The model's recompute pass without a window: one Formula::Pass over all 1,300 positions,
// evaluating every formula, with the engine kept across passes as the window keeps it.
#include "model/sheetmodel.h"
#include "sheets.h"

#include <benchmark/benchmark.h>

namespace {
void enginePass(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    SheetModel model;
    BenchSheets::load(model, sheet);
    model.recompute();
    const QString probe = BenchSheets::probe(model, sheet);
    if (probe != sheet.probeShown) {
        state.SkipWithError(
            qPrintable(QStringLiteral("%1 shows %2, expected %3").arg(sheet.probeKey, probe, sheet.probeShown)));
        return;
    }
    for (auto _ : state) {
        model.recompute();
        benchmark::DoNotOptimize(model.shown(0, 0).constData());
    }
}
} // namespace

int main(int argc, char **argv)
{
    // The sheets must outlive the benchmarks that refer to them.
    static const QList<BenchSheets::Sheet> sheets = BenchSheets::all();
    for (const BenchSheets::Sheet &sheet : sheets) {
        benchmark::RegisterBenchmark((QByteArray("engine_pass/") + sheet.name).constData(), enginePass, sheet)
            ->Unit(sheet.cyclic ? benchmark::kMillisecond : benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
