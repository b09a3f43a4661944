// vadide-server: a small, real stand-in for the suite's web service, for development and for
// the client's end-to-end tests. Serves the API, or runs an account subcommand and exits.
#include "credentials.h"
#include "databasepool.h"
#include "housekeeping.h"
#include "listener.h"
#include "options.h"
#include "passwordpool.h"
#include "resources.h"
#include "router.h"
#include "signinlimits.h"
#include "storage.h"
#include "usercommands.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the database is closed and its log checkpointed.
void quitOnTerminationSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int serve(QCoreApplication &app, const Options &options, Storage &storage)
{
    // The HTTP server's own warnings are about what clients send (an upgrade it does not take):
    // anyone could fill the log with them. The server reports its own faults itself.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));

    DatabasePool database(options.databaseConnections);
    QString error;
    if (!database.open(storage, error)) {
        std::fprintf(stderr, "vadide-server: cannot open %d connections to %s: %s\n", options.databaseConnections,
                     qPrintable(Storage::describe(options.storage.where)), qPrintable(error));
        return 1;
    }
    PasswordPool passwords;
    const SignInLimits limits(options.signInAllowance);
    QHttpServer http;
    Router router(http, database, {options.tokenLifetimeSeconds * 1000, options.trustedProxies});
    addAuthRoutes(router, passwords, limits);
    addDocumentRoutes(router);
    addDriveRoutes(router);
    addAccountRoutes(router, options.latestVersion);
    const Housekeeping housekeeping(database, router, options.sweepIntervalMs, options.signInRecords,
                                    Storage::isPostgresUrl(options.storage.where) ? QString() : options.storage.where);

    ConnectionLimits connectionLimits = options.connections;
    connectionLimits.maxConnections = qMin(connectionLimits.maxConnections,
                                           Listener::connectionsWithinDescriptorLimit());
    const quint16 port = router.listen(options.host, options.port, options.tlsCert, options.tlsKey, connectionLimits,
                                       error);
    if (port == 0) {
        std::fprintf(stderr, "vadide-server: cannot listen on %s:%u: %s\n", qPrintable(options.host.toString()),
                     unsigned(options.port), qPrintable(error));
        return 1;
    }
    QString host = options.host.toString();
    if (options.host.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Tests and scripts read the chosen port from this line.
    std::printf("listening on %s://%s:%u\n", options.usesTls() ? "https" : "http", qPrintable(host), unsigned(port));
    std::fflush(stdout);

    quitOnTerminationSignals(app);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // The database holds password hashes: keep it, its log and its folder private.
    ::umask(077);
    // A fixed threshold keeps glibc from raising it after large blocks are freed: request bodies
    // and their copies, megabytes each, then always come from the system and go back to it.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    QCoreApplication app(argc, argv);
    // Places the default database beside the program's own data: <data>/Zentoria/vadide-server.
    QCoreApplication::setOrganizationName(QStringLiteral("Zentoria"));
    QCoreApplication::setApplicationName(QStringLiteral("vadide-server"));

    const ParsedOptions parsed = parseOptions(QCoreApplication::arguments());
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "vadide-server: %s\n", qPrintable(parsed.error));
        return 2;
    }
    const Options &options = parsed.options;
    if (options.command == Options::Command::Help) {
        std::fputs(qPrintable(parsed.helpText), stdout);
        return 0;
    }
    if (!Credentials::initialize()) {
        std::fputs("vadide-server: libsodium could not start.\n", stderr);
        return 1;
    }

    Storage storage;
    if (!storage.open(options.storage)) {
        std::fprintf(stderr, "vadide-server: cannot open %s: %s\n",
                     qPrintable(Storage::describe(options.storage.where)), qPrintable(storage.lastError()));
        return 1;
    }
    if (options.command != Options::Command::Serve)
        return runUserCommand(options, storage);
    return serve(app, options, storage);
}
