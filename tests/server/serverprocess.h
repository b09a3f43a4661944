// Test fixture: runs the real vadide-server on a free loopback port with a fresh database.
//
//     ServerProcess srv;                       // nothing runs yet
//     QVERIFY2(srv.start(), qPrintable(srv.errorString()));
//     QVERIFY(srv.addUser("ann@example.com", "pw", "Ann Lee", "Pro plan", true));
//     const QString token = srv.login("ann@example.com", "pw");   // empty on failure
//     srv.baseUrl();                           // "http://127.0.0.1:PORT", no trailing slash,
//                                              // ready for ZENTORIA_API
//     QVERIFY(srv.restart());                  // same database, new port
//     srv.kill();                              // SIGKILL, as a crash would
//     srv.serverLog();                         // its standard error since it last started
//     srv.residentMemory();                    // its resident set in bytes, from /proc
//     srv.runAsNobodyWhenRoot();               // from the next start, so file permissions hold
//
// The executable is taken from the environment variable VADIDE_SERVER, which ctest sets through
// vadide_add_tests(... ENV VADIDE_SERVER=$<TARGET_FILE:vadide-server>). The database is an
// SQLite file in a temporary folder removed with the fixture or, with VADIDE_TEST_DATABASE set to
// "postgresql", a new database in a throwaway PostgreSQL cluster (postgrescluster.h): a test
// that must skip where PostgreSQL cannot run says SKIP_WITHOUT_TEST_DATABASE() first. Two
// servers share one database through shareDatabaseWith(). The destructor kills a running server,
// and the server dies with the test program however that ends.
// Header-only, so any test folder can include it ("../server/serverprocess.h"); it needs
// Qt Core and Qt Network.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "postgrescluster.h"
#include "tests/support/endswithtest.h"

#define SKIP_WITHOUT_TEST_DATABASE() \
    do { \
        const QString whyNot = ServerProcess::databaseUnavailable(); \
        if (!whyNot.isEmpty()) \
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL here: ") + whyNot)); \
    } while (false)

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { kill(); }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts the server on 127.0.0.1 with a free port; extraArguments are added to its command
    // line (for example {"--latest-version", "9.9"}). False, with errorString(), on failure.
    bool start(const QStringList &extraArguments = {})
    {
        if (!prepare())
            return false;
        startArguments = extraArguments;
        process.setProgram(executable());
        process.setArguments(QStringList{QStringLiteral("--db"), database(), QStringLiteral("--listen"),
                                         QStringLiteral("127.0.0.1:0")}
                             + extraArguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Its log goes to a file, read whenever asked, whether or not an event loop ran meanwhile.
        logStart = QFileInfo(logPath()).size();
        process.setStandardErrorFile(logPath(), QIODevice::Append);
        endsWithTest(process, [user = runAs] {
            if (user.uid == 0)
                return;
            // Each must succeed, or the server would run as root after all.
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
                ::_exit(126);
        });
        process.start();
        if (!process.waitForStarted(10000))
            return fail(QStringLiteral("cannot start %1: %2").arg(executable(), process.errorString()));

        const QRegularExpression ready(QStringLiteral("^listening on (https?://127\\.0\\.0\\.1:\\d+)\\s*$"));
        QDeadlineTimer deadline(15000);
        while (!process.canReadLine()) {
            if (process.state() != QProcess::Running || deadline.hasExpired()
                || !process.waitForReadyRead(int(deadline.remainingTime()))) {
                kill();
                const QString reason = QString::fromLocal8Bit(serverLog());
                return fail(QStringLiteral("the server did not start: ") + reason);
            }
        }
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(process.readLine()));
        if (!match.hasMatch()) {
            kill();
            return fail(QStringLiteral("unexpected first line from the server"));
        }
        url = match.captured(1);
        return true;
    }

    // Stops the server as SIGTERM would and starts it again on the same database.
    bool restart()
    {
        stop();
        return start(startArguments);
    }

    // Asks the server to end (SIGTERM) and waits for it.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            kill();
    }

    // Ends the server at once (SIGKILL): no chance to close the database.
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(10000);
    }

    bool isRunning() const { return process.state() == QProcess::Running; }

    // When the tests run as root, from the next start on the server runs as nobody, for whom
    // file permissions hold (root writes a file whatever they say). False when that user is missing.
    bool runAsNobodyWhenRoot()
    {
        if (::geteuid() != 0)
            return true;
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            return false;
        runAs = {nobody->pw_uid, nobody->pw_gid};
        return true;
    }

    // The running server's resident set in bytes (VmRSS in /proc), or -1 when it cannot be read.
    qint64 residentMemory() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!isRunning() || !status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }

    // Creates an account with the server's own "user add" command, the password on stdin.
    bool addUser(const QString &email, const QString &password, const QString &name,
                 const QString &planLabel = QString(), bool included = false)
    {
        QStringList arguments{QStringLiteral("user"),
                              QStringLiteral("add"),
                              email,
                              QStringLiteral("--name"),
                              name,
                              QStringLiteral("--plan-label"),
                              planLabel};
        if (included)
            arguments << QStringLiteral("--included");
        return runCommand(arguments, password.toUtf8() + '\n') == 0;
    }

    // Runs "vadide-server --db <this database> arguments...", feeding input to its stdin.
    // Returns the exit code, -1 when it did not run; its output is kept in commandOutput().
    int runCommand(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        if (!prepare())
            return -1;
        QProcess tool;
        endsWithTest(tool);
        tool.start(executable(), QStringList{QStringLiteral("--db"), database()} + arguments);
        if (!tool.waitForStarted(10000))
            return -1;
        tool.write(input);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(60000)) {
            tool.kill();
            tool.waitForFinished();
            return -1;
        }
        lastCommandOutput = tool.readAllStandardOutput();
        lastCommandError = tool.readAllStandardError();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    // Signs in through the API and returns the bearer token, empty when refused.
    QString login(const QString &email, const QString &password) const
    {
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(url + QStringLiteral("/api/auth/native-login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
        QNetworkReply *reply = net.post(request, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QString token =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("token")).toString();
        delete reply;
        return token;
    }

    QString baseUrl() const { return url; }
    // The SQLite file, which exists only when onPostgres() is false.
    QString databasePath() const
    {
        return sharedFile.isEmpty() ? dir.filePath(QStringLiteral("vadide.sqlite")) : sharedFile;
    }
    // What the server is given as --db: the SQLite file or the PostgreSQL URL.
    QString database()
    {
        if (!onPostgres())
            return databasePath();
        if (postgresUrl.isEmpty())
            postgresUrl = PostgresCluster::shared().newDatabase();
        return postgresUrl;
    }
    // From now on this server uses other's database (both on PostgreSQL, or both on one file).
    void shareDatabaseWith(ServerProcess &other)
    {
        postgresUrl = other.database();
        sharedFile = other.databasePath();
    }
    static bool onPostgres() { return qEnvironmentVariable("VADIDE_TEST_DATABASE") == QLatin1String("postgresql"); }
    // Why the chosen database cannot be had here, or empty.
    static QString databaseUnavailable() { return onPostgres() ? PostgresCluster::shared().unavailable() : QString(); }
    QString logPath() const { return dir.filePath(QStringLiteral("server.log")); }
    QString errorString() const { return error; }
    QByteArray commandOutput() const { return lastCommandOutput; }
    // What the server has written to standard error since it was last started.
    QByteArray serverLog() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logStart))
            return {};
        return log.readAll();
    }
    QByteArray commandError() const { return lastCommandError; }

    static QString executable() { return qEnvironmentVariable("VADIDE_SERVER"); }

private:
    bool prepare()
    {
        if (executable().isEmpty())
            return fail(QStringLiteral("VADIDE_SERVER is not set; run the test through ctest"));
        if (!dir.isValid())
            return fail(QStringLiteral("cannot create a temporary folder"));
        if (database().isEmpty())
            return fail(QStringLiteral("no PostgreSQL database: ") + databaseUnavailable());
        return true;
    }

    bool fail(const QString &reason)
    {
        error = reason;
        return false;
    }

    struct User {
        uid_t uid = 0; // 0: the tests' own
        gid_t gid = 0;
    };

    QTemporaryDir dir;
    User runAs;
    QString postgresUrl;
    QString sharedFile;
    QProcess process;
    QStringList startArguments;
    QString url;
    QString error;
    QByteArray lastCommandOutput;
    QByteArray lastCommandError;
    qint64 logStart = 0;
};
