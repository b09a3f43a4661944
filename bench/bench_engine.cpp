// The engine's share of a display recompute: one Formula::Pass over all 1,300 positions,
// evaluating every formula, with the engine kept across passes as the window keeps it.
#include "formula.h"
#include "sheet/cellkey.h"
#include "sheets.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int kRows = 50;
constexpr int kColumns = 26;

// One recompute's worth of evaluation; returns the shown text of probeKey.
QString pass(Formula &engine, const BenchSheets::Map &cells, const QString &probeKey)
{
    QString probe;
    Formula::Pass pass(engine);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const QString key = cellKey(row, col);
            const QString raw = cells.value(key);
            const QString shown = raw.startsWith(QLatin1Char('=')) ? engine.eval(raw) : raw;
            if (key == probeKey)
                probe = shown;
            benchmark::DoNotOptimize(shown.constData());
        }
    }
    return probe;
}

void enginePass(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    Formula engine;
    engine.cellSource = [&sheet](const QString &key) { return sheet.cells.value(key); };
    const QString probe = pass(engine, sheet.cells, sheet.probeKey);
    if (probe != sheet.probeShown) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 shows %2, expected %3").arg(sheet.probeKey, probe, sheet.probeShown)));
        return;
    }
    for (auto _ : state)
        pass(engine, sheet.cells, QString());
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
