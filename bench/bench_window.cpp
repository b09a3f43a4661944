// The window on the benchmark sheets, in the real window on the offscreen platform: the display
// recompute with its grid update while grid items exist and most shown texts are unchanged, and
// one edit of a cell from the model's edit to the updated grid.
#include "app/mainwindow.h"
#include "model/sheetmodel.h"
#include "sheets.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// The window's model with the sheet opened, or null (the benchmark skipped) if the probe cell
// does not show what it must.
SheetModel *opened(benchmark::State &state, MainWindow &w, const BenchSheets::Sheet &sheet)
{
    SheetModel &model = *w.findChild<SheetModel *>();
    BenchSheets::load(model, sheet);
    const QString shown = BenchSheets::probe(model, sheet);
    if (shown == sheet.probeShown)
        return &model;
    state.SkipWithError(
        qPrintable(QStringLiteral("%1 shows %2, expected %3").arg(sheet.probeKey, shown, sheet.probeShown)));
    return nullptr;
}

void recompute(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    MainWindow w;
    if (!opened(state, w, sheet))
        return;
    for (auto _ : state)
        w.recomputeDisplay();
}

// The model announces the edit and the window recomputes and updates the grid before editCell
// returns, as when the user commits a cell.
void edit(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    MainWindow w;
    SheetModel *model = opened(state, w, sheet);
    if (!model)
        return;
    int turn = 1; // the opened sheet holds text 0, so the first edit changes it
    for (auto _ : state)
        BenchSheets::edit(*model, sheet, turn++);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window asks the service for its documents on start; a closed local port answers at once,
    // and settings go to a scratch place instead of the user's own.
    qputenv("ZENTORIA_API", "http://127.0.0.1:9");
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);

    static const QList<BenchSheets::Sheet> sheets = BenchSheets::all();
    for (const BenchSheets::Sheet &sheet : sheets) {
        benchmark::RegisterBenchmark((QByteArray("recompute_display/") + sheet.name).constData(), recompute, sheet)
            ->Unit(sheet.cyclic ? benchmark::kMillisecond : benchmark::kMicrosecond);
    }
    for (const BenchSheets::Sheet &sheet : sheets) {
        benchmark::RegisterBenchmark((QByteArray("edit_display/") + sheet.name).constData(), edit, sheet)
            ->Unit(sheet.cyclic ? benchmark::kMillisecond : benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
