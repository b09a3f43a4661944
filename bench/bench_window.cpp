// MainWindow::recomputeDisplay with its grid update on the benchmark sheets, in the real window on
// the offscreen platform. The pass being timed is the steady one after an edit: grid items exist
// and most shown texts are unchanged.
#include "app/mainwindow.h"
#include "model/sheetmodel.h"
#include "sheets.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
void recompute(benchmark::State &state, const BenchSheets::Sheet &sheet)
{
    MainWindow w;
    SheetModel &model = *w.findChild<SheetModel *>();
    BenchSheets::load(model, sheet);
    const QString shown = BenchSheets::probe(model, sheet);
    if (shown != sheet.probeShown) {
        state.SkipWithError(
            qPrintable(QStringLiteral("%1 shows %2, expected %3").arg(sheet.probeKey, shown, sheet.probeShown)));
        return;
    }
    for (auto _ : state)
        w.recomputeDisplay();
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
