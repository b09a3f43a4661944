// Test fixture: a throwaway PostgreSQL cluster, made with Debian's own programs in a temporary
// folder the first time a test asks for it, and shut down when the test program ends.
//
//     PostgresCluster &cluster = PostgresCluster::shared();
//     if (!cluster.unavailable().isEmpty()) QSKIP(...);   // says why: not installed, failed to start
//     const QString url = cluster.newDatabase();         // postgresql://vadide:PASSWORD@127.0.0.1:PORT/tN
//     cluster.stop(); cluster.start();                   // the database going away and coming back
//
// PostgreSQL refuses to run as root, so when the tests run as root the cluster runs as "nobody".
// Every database has its own name; they all live until the cluster goes, which it does however the
// test program ends. Header-only; needs Qt Core and Qt Network.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

class PostgresCluster {
public:
    static PostgresCluster &shared()
    {
        static PostgresCluster cluster;
        return cluster;
    }

    // The cluster's one user's password, which every URL carries.
    QString password() const { return secret; }

    // Why no database can be had, or empty when the cluster runs.
    QString unavailable() const { return why; }

    // A new, empty database's URL, with the password in it; empty (and unavailable() set) on failure.
    QString newDatabase()
    {
        if (!why.isEmpty())
            return {};
        const QString name = QStringLiteral("t%1").arg(++databases);
        if (!run(QStringLiteral("createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                  QStringLiteral("-U"), kUser, name}))
            return {};
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4").arg(kUser, secret).arg(port).arg(name);
    }

    bool stop() { return pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast")}); }
    bool start()
    {
        return pgCtl({QStringLiteral("start"), QStringLiteral("-l"), dir.filePath(QStringLiteral("log")),
                      QStringLiteral("-o"),
                      // Nothing here needs to outlast the tests, so commits are not synced to disk.
                      QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                     "-c full_page_writes=off")
                          .arg(port)
                          .arg(dir.path())});
    }

    ~PostgresCluster()
    {
        stopAtOnce();
        if (watchdogPipe >= 0)
            ::close(watchdogPipe); // the watchdog finds the cluster gone and ends
    }

private:
    inline static const QString kUser = QStringLiteral("vadide");

    PostgresCluster()
    {
        if (!dir.isValid()) {
            why = QStringLiteral("cannot make a temporary folder for PostgreSQL");
            return;
        }
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &version : versions) {
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(version)))
                bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(version);
        }
        if (bin.isEmpty()) {
            why = QStringLiteral("PostgreSQL is not installed (Debian package postgresql; scripts/setup.sh "
                                 "installs it)");
            return;
        }
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody || ::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                why = QStringLiteral("running as root, and cannot hand a folder to the user nobody to run "
                                     "PostgreSQL as");
                return;
            }
            asUser = QStringLiteral("nobody");
        }
        secret = QUuid::createUuid().toString(QUuid::Id128);
        const QString passwordFile = dir.filePath(QStringLiteral("password"));
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(secret.toUtf8() + '\n') <= 0) {
            fail(QStringLiteral("cannot write the cluster's password file"));
            return;
        }
        file.close();
        if (!asUser.isEmpty()
            && ::chown(QFile::encodeName(passwordFile).constData(), ::getpwnam("nobody")->pw_uid, gid_t(-1)) != 0) {
            fail(QStringLiteral("cannot hand the password file to the user nobody"));
            return;
        }
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), kUser, QStringLiteral("--auth=scram-sha-256"),
                  QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-locale")}))
            return;
        QFile::remove(passwordFile);
        // A port free a moment ago; another program taking it in between is met by trying again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            port = probe.serverPort();
            probe.close();
            why.clear();
            if (start()) {
                startWatchdog();
                return;
            }
        }
    }

    // The test program is ending, Qt with it: the postmaster is told directly to stop at once.
    void stopAtOnce()
    {
        QFile pidFile(dataDir() + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
        if (pid <= 0 || ::kill(pid, SIGQUIT) != 0)
            return;
        QDeadlineTimer deadline(10000);
        while (::kill(pid, 0) == 0 && !deadline.hasExpired())
            QThread::msleep(20);
    }

    // pg_ctl starts the cluster apart from the test program, so nothing would stop it when the
    // test is killed. A watchdog holds the reading end of a pipe whose writing end only this
    // program holds (close-on-exec keeps it from the programs the tests start); the kernel closes
    // it however the program ends, and the watchdog then stops the cluster at once. It runs in a
    // session of its own, so a kill aimed at the test's process group leaves it to do that.
    void startWatchdog()
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        const QByteArray data = QFile::encodeName(dataDir());
        const char
            *script = "cat >/dev/null; pid=$(head -n 1 \"$1/postmaster.pid\" 2>/dev/null) && kill -QUIT \"$pid\"";
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            ::dup2(pipe[0], STDIN_FILENO);
            ::execl("/bin/sh", "sh", "-c", script, "watchdog", data.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[0]);
        if (child < 0)
            ::close(pipe[1]);
        else
            watchdogPipe = pipe[1];
    }

    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }

    bool pgCtl(const QStringList &arguments)
    {
        return run(QStringLiteral("pg_ctl"),
                   // A start on a machine busy with builds has been seen to take over 30 seconds.
                   QStringList{QStringLiteral("-D"), dataDir(), QStringLiteral("-w"), QStringLiteral("-t"),
                               QStringLiteral("120")}
                       + arguments);
    }

    // Runs one of PostgreSQL's programs, as the cluster's user; false, with why set, on failure.
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), secret);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(dir.path());
        if (asUser.isEmpty())
            process.start(bin + program, arguments);
        else
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), asUser, QStringLiteral("--"), bin + program} + arguments);
        if (!process.waitForFinished(150000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            return fail(QStringLiteral("PostgreSQL's %1 failed: %2")
                            .arg(program, QString::fromLocal8Bit(process.readAll()).trimmed()));
        }
        return true;
    }

    bool fail(const QString &reason)
    {
        why = reason;
        return false;
    }

    QTemporaryDir dir;
    QString bin;
    QString asUser;
    QString secret;
    QString why = QStringLiteral("PostgreSQL did not start");
    quint16 port = 0;
    int databases = 0;
    int watchdogPipe = -1;
};
