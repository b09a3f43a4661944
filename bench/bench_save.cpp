// The largest workbook's save, taken apart: building the body from the model, serialising it, the
// whole save through the real window against the real local service (in the window's own event
// loop, as the program runs), and the same bytes sent by a plain blocking HTTP client for
// comparison. The service runs on a free loopback port with a scratch database.
#include "app/mainwindow.h"
#include "cloud/documentlifecycle.h"
#include "cloud/recoverystore.h"
#include "cloud/session.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"
#include "tests/server/apiclient.h"
#include "tests/server/rawhttp.h"
#include "tests/server/serverprocess.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kEmail = QStringLiteral("bench@example.com");
const QString kPassword = QStringLiteral("bench password");

// Every cell at the longest text, of a character JSON writes as six bytes: a 61 MiB body.
SheetModel::Map largestCells()
{
    SheetModel::Map cells;
    for (int row = 0; row < Geometry::kRows; ++row)
        for (int col = 0; col < Geometry::kColumns; ++col)
            cells.insert(cellKey(row, col), QString(Geometry::kMaxCellText, QChar(u'\u0001')));
    return cells;
}

struct Service {
    ServerProcess server;
    QString token;
    QString error;

    bool start()
    {
        if (!server.start() || !server.addUser(kEmail, kPassword, QStringLiteral("Bench"))) {
            error = server.errorString();
            return false;
        }
        token = server.login(kEmail, kPassword);
        return !token.isEmpty();
    }
};

Service *service = nullptr;

void buildBody(benchmark::State &state)
{
    SheetModel model;
    model.restore(Workbook::write(largestCells()));
    for (auto _ : state)
        benchmark::DoNotOptimize(model.workbook());
}

// The update body of the largest workbook, as the program sends it.
QJsonObject largestBody()
{
    SheetModel model;
    model.restore(Workbook::write(largestCells()));
    return {{QStringLiteral("title"), QStringLiteral("Big")}, {QStringLiteral("content"), model.workbook()}};
}

void serialiseBody(benchmark::State &state)
{
    const QJsonObject body = largestBody();
    for (auto _ : state) {
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Indented);
        state.counters["MiB"] = double(bytes.size()) / (1024 * 1024);
    }
}

// Save in the window, from the click to "  Saved", waiting in an event loop as the program does.
void windowSave(benchmark::State &state)
{
    Session::token = service->token;
    MainWindow w;
    w.show();
    auto *documents = w.findChild<DocumentLifecycle *>();
    auto *status = w.findChild<QLabel *>(QStringLiteral("status"));
    {
        QEventLoop opened;
        QObject::connect(documents, &DocumentLifecycle::opened, &opened, &QEventLoop::quit);
        QTimer::singleShot(30000, &opened, &QEventLoop::quit);
        opened.exec();
    }
    if (documents->docId().isEmpty()) {
        state.SkipWithError("the window opened no document");
        return;
    }
    w.findChild<SheetModel *>()->restore(Workbook::write(largestCells()));
    // The grid's first paint of the new texts is not the save's.
    QApplication::processEvents();
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(documents, &DocumentLifecycle::saved, &loop, &QEventLoop::quit);
        QObject::connect(documents, &DocumentLifecycle::saveFailed, &loop, &QEventLoop::quit);
        w.save();
        loop.exec();
        if (status->text() != QLatin1String("  Saved")) {
            state.SkipWithError(qPrintable(QStringLiteral("the save ended with \"%1\"").arg(status->text())));
            return;
        }
    }
}

// The same PUT written to a socket and its answer read, with blocking calls and nothing else.
void plainClientSave(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(largestBody()).toJson(QJsonDocument::Indented);
    const QString id = ApiClient(service->server.baseUrl(), service->token)
                           .post(QStringLiteral("/api/documents"),
                                 {{QStringLiteral("app"), QStringLiteral("sheets")},
                                  {QStringLiteral("title"), QStringLiteral("Plain")},
                                  {QStringLiteral("content"), QJsonObject()}})
                           .json.value(QStringLiteral("id"))
                           .toString();
    const QByteArray request = rawRequest("PUT", "/api/documents/" + id.toUtf8(), bytes, service->token.toUtf8());
    for (auto _ : state) {
        QTcpSocket socket;
        if (!connectRaw(socket, service->server.baseUrl())) {
            state.SkipWithError("cannot connect to the service");
            return;
        }
        socket.write(request);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(30000)) {
        }
        QByteArray answer;
        const int status = readAnswer(socket, 30000, answer);
        if (status != 200) {
            state.SkipWithError(answer.left(200).constData());
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VADIDE_SERVER"))
        qputenv("VADIDE_SERVER", VADIDE_SERVER_PATH);
    qputenv("VADIDE_NO_KEYCHAIN", "1");
    QTemporaryDir settingsDir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // Unsaved work kept by an earlier run would be offered in a dialog.
    QDir(RecoveryStore().folder()).removeRecursively();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Service running;
    if (!running.start()) {
        fprintf(stderr, "bench_save: the service did not start: %s\n", qPrintable(running.error));
        return 1;
    }
    service = &running;
    qputenv("ZENTORIA_API", running.server.baseUrl().toUtf8());

    benchmark::RegisterBenchmark("save/build_body", buildBody)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/serialise_body", serialiseBody)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/window", windowSave)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("save/plain_client", plainClientSave)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(RecoveryStore().folder()).removeRecursively();
    return 0;
}
