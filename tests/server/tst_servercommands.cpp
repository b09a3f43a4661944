// The server's command line: refused options and the account subcommands, including a
// password change while the server runs.
#include "apiclient.h"
#include "serverprocess.h"
#include "tlsfiles.h"

#include <QStandardPaths>
#include <QTcpServer>

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Runs "vadide-server --db <server's database> arguments..." with standard input and standard
// error on a pseudo-terminal, as a person at a terminal would, typing each of lines only once
// the prompt for it has appeared (the command flushes what was typed ahead). screen receives
// everything the terminal showed; the return value is the exit code, -1 when it did not run.
int runOnTerminal(ServerProcess &server, const QStringList &arguments, const QList<QByteArray> &lines,
                  QByteArray &screen)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process
    // itself.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        // The master can be open although grantpt() or unlockpt() failed, so it is closed on this
        // path too.
        if (master >= 0)
            ::close(master);
        return -1;
    }
    // ptsname() returns a pointer to static storage that a later call may overwrite. The
    // QByteArray holds a copy, which the function below captures by value.
    const QByteArray terminal = ptsname(master);
    QProcess tool;
    // This function replaces descriptors 0 and 2 of the process that runs it, so it belongs in the
    // child, before the command starts. Standard output is left alone: what the command prints
    // there goes to QProcess and does not appear in screen.
    endsWithTest(tool, [terminal] {
        const int fd = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            ::dup2(fd, STDIN_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    });
    tool.start(ServerProcess::executable(), QStringList{QStringLiteral("--db"), server.database()} + arguments);
    if (!tool.waitForStarted(10000)) {
        ::close(master);
        return -1;
    }

    // Reads what the terminal shows until want appears in it (or, with want empty, the end).
    const auto readUntil = [&](const QByteArray &want, int count) {
        // The 30 seconds count for each call, not for the whole dialogue. The short poll() below
        // brings the loop back to this deadline even when the terminal stays silent.
        QDeadlineTimer deadline(30000);
        // Occurrences are counted over the whole of screen, not just the newest chunk, so a prompt
        // split across two reads is still found and earlier prompts stay in the count.
        while (!deadline.hasExpired() && (want.isEmpty() || screen.count(want) < count)) {
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = ::read(master, chunk, sizeof chunk);
            if (got <= 0)
                return; // the last holder of the terminal has gone
            screen.append(chunk, int(got));
        }
    };
    for (int i = 0; i < lines.size(); ++i) {
        readUntil(QByteArrayLiteral("assword: "), i + 1);
        const QByteArray typed = lines[i] + '\n';
        if (::write(master, typed.constData(), size_t(typed.size())) != typed.size())
            break;
    }
    // The command is waited for first; what it last wrote stays buffered in the terminal, and the
    // read after this collects it up to the hang-up. That suits only short output, since nothing
    // drains the terminal during the wait.
    const bool finished = tool.waitForFinished(60000);
    readUntil(QByteArray(), 0);
    ::close(master);
    if (!finished) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    // A crash gives -1 as well, so it can't be mistaken for an exit code that a test expects.
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of its _data partner. The
// tests build their own server objects instead of sharing one as a member, so no test may count on
// accounts that another has added.
class TestServerCommands : public QObject {
    Q_OBJECT

private slots:
    // A skip in initTestCase() skips all the other tests as well.
    void initTestCase() { SKIP_WITHOUT_TEST_DATABASE(); }
    void refusedCommandLine_data();
    void refusedCommandLine();
    void accountsAreAddedOnceAndListed();
    void passwordChangeEndsSessions();
    void passwordIsNotEchoedOnATerminal_data();
    void passwordIsNotEchoedOnATerminal();
    void databaseDefaultsToTheDataLocation();
    void servesOverTls();
    void mismatchedTlsKeyIsRefused();
    void listensOnLoopbackNames_data();
    void listensOnLoopbackNames();
};

// Each row gives the arguments, what is fed to standard input and a fragment that the error output
// must contain. A new row should have one fault only, or the fragment may come from a different
// refusal than the one meant.
void TestServerCommands::refusedCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("public address without TLS")
        << QStringList{"--listen", "0.0.0.0:0"} << QByteArray() << "without TLS";
    QTest::newRow("certificate without key")
        << QStringList{"--listen", "127.0.0.1:0", "--tls-cert", "c.pem"} << QByteArray() << "go together";
    QTest::newRow("address without port") << QStringList{"--listen", "127.0.0.1"} << QByteArray() << "HOST:PORT";
    QTest::newRow("add without name") << QStringList{"user", "add", "ann@example.com"} << QByteArray("a secret\n")
                                      << "--name";
    QTest::newRow("add a non-address") << QStringList{"user", "add", "ann", "--name", "Ann"} << QByteArray("a secret\n")
                                       << "e-mail";
    QTest::newRow("name on list") << QStringList{"user", "list", "--name", "Ann"} << QByteArray() << "user add";
    QTest::newRow("unknown command") << QStringList{"user", "remove", "ann@example.com"} << QByteArray()
                                     << "Unknown command";
    QTest::newRow("empty password") << QStringList{"user", "add", "ann@example.com", "--name", "Ann"}
                                    << QByteArray("\n") << "no password";
    QTest::newRow("password of seven characters")
        << QStringList{"user", "add", "ann@example.com", "--name", "Ann"} << QByteArray("seven77\n") << "at least 8";
    // Seven letters of two bytes each in UTF-8. A minimum counted in bytes would see 14 and accept
    // the password, so this row holds the limit to characters.
    QTest::newRow("seven characters in fourteen bytes")
        << QStringList{"user", "add", "ann@example.com", "--name", "Ann"} << QString::fromUtf8("äöüßéèê\n").toUtf8()
        << "at least 8";
    QTest::newRow("new password for nobody")
        << QStringList{"user", "passwd", "zed@example.com"} << QByteArray("a secret\n") << "no account";
    // 309 letters and the 12 characters of "@example.com" make 321, one more than the limit named
    // in the message.
    QTest::newRow("an e-mail address sign-in would refuse")
        << QStringList{"user", "add", QString(309, QLatin1Char('a')) + "@example.com", "--name", "Ann"}
        << QByteArray("a secret\n") << "at most 320";
    QTest::newRow("a proxy that is no address")
        << QStringList{"--trusted-proxy", "the balancer"} << QByteArray() << "--trusted-proxy";
    QTest::newRow("a body memory that is no size")
        << QStringList{"--body-memory", "plenty"} << QByteArray() << "--body-memory";
    QTest::newRow("no time to wait for a lock")
        << QStringList{"--lock-timeout", "0s"} << QByteArray() << "--lock-timeout";
}

// Checks the refusal by exit code and message, then lists the accounts to show that the refused
// command left none behind, which matters most for the "user add" rows.
void TestServerCommands::refusedCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    ServerProcess server;
    const int code = server.runCommand(arguments, input);
    QVERIFY2(code == 1 || code == 2, qPrintable(QString::number(code)));
    QVERIFY2(server.commandError().contains(message.toUtf8()), server.commandError().constData());
    QCOMPARE(server.runCommand({QStringLiteral("user"), QStringLiteral("list")}), 0);
    QCOMPARE(server.commandOutput(), QByteArray());
}

void TestServerCommands::accountsAreAddedOnceAndListed()
{
    ServerProcess server;
    // The last argument shows up as "included" in the fourth column of the list below. Bob is
    // added without it and gets "-".
    QVERIFY(server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("a secret"), QStringLiteral("Ann Lee"),
                           QStringLiteral("Pro plan"), true));
    QVERIFY(server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("a secret"), QStringLiteral("Bob")));
    // The same address in other letter case is the same account.
    QVERIFY(!server.addUser(QStringLiteral("ANN@example.com"), QStringLiteral("other secret"),
                            QStringLiteral("Imposter")));
    QVERIFY(server.commandError().contains("already has an account"));

    // Without --plan-label the plan is empty text.
    QCOMPARE(server.runCommand({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Cy@Example.com"),
                                QStringLiteral("--name"), QStringLiteral("Cy")},
                               "a secret\n"),
             0);

    QCOMPARE(server.runCommand({QStringLiteral("user"), QStringLiteral("list")}), 0);
    // The refused third add left neither a row nor a changed name for Ann, and Cy's address keeps
    // the letter case it was typed in. Cy comes last, so the list is not in plain byte order,
    // where a capital C would precede "ann".
    QCOMPARE(server.commandOutput(),
             QByteArray("ann@example.com\tAnn Lee\tPro plan\tincluded\n"
                        "bob@example.com\tBob\t\t-\n"
                        "Cy@Example.com\tCy\t\t-\n"));

    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Signs in with a lower-case address although the stored one has capitals; the reply must
    // still give the stored form.
    ApiClient client(server.baseUrl(), server.login(QStringLiteral("cy@example.com"), QStringLiteral("a secret")));
    const ApiReply me = client.get(QStringLiteral("/api/me"));
    QCOMPARE(me.status, 200);
    // toString() returns an empty string for a null or missing value too, so only this check tells
    // an empty label from an absent one.
    QVERIFY(me.json.value(QLatin1String("plan_label")).isString());
    QCOMPARE(me.json.value(QLatin1String("plan_label")).toString(), QString());
    QCOMPARE(me.json.value(QLatin1String("user"))[QLatin1String("email")].toString(), QStringLiteral("Cy@Example.com"));
}

// The server keeps running throughout while separate commands change its database, so it has to
// notice a new account and a new password without a restart.
void TestServerCommands::passwordChangeEndsSessions()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("old secret"), QStringLiteral("Ann")));
    const QString oldToken = server.login(QStringLiteral("ann@example.com"), QStringLiteral("old secret"));
    // Without a real token the 401 below would prove nothing about the password change.
    QVERIFY(!oldToken.isEmpty());

    // The address is in other letter case than when it was added and must still find the same
    // account.
    QCOMPARE(server.runCommand({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("Ann@Example.com")},
                               "new secret\n"),
             0);
    ApiClient client(server.baseUrl(), oldToken);
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 401);
    QVERIFY(server.login(QStringLiteral("ann@example.com"), QStringLiteral("old secret")).isEmpty());
    // login() gives an empty token when it fails, so the 200 below also shows that the new
    // password works.
    client.setToken(server.login(QStringLiteral("ann@example.com"), QStringLiteral("new secret")));
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
}

void TestServerCommands::passwordIsNotEchoedOnATerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("signsInWith"); // empty: nobody signs in

    // In both argument lists the address is at index 2, where the test picks it up for signing in.
    const QStringList add{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ann@example.com"),
                          QStringLiteral("--name"), QStringLiteral("Ann")};
    const QStringList passwd{QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("bob@example.com")};
    QTest::newRow("add, typed twice") << add << QByteArray("s3cret words") << QByteArray("s3cret words") << 0
                                      << "s3cret words";
    // The two entries differ only in the last letter. The command must exit with 1 and create no
    // account.
    QTest::newRow("add, repeated wrongly")
        << add << QByteArray("s3cret words") << QByteArray("s3cret wordz") << 1 << "";
    QTest::newRow("passwd, typed twice") << passwd << QByteArray("n3w secret") << QByteArray("n3w secret") << 0
                                         << "n3w secret";
    // After a failed repeat the old password, set at the start of the test, must still work.
    QTest::newRow("passwd, repeated wrongly")
        << passwd << QByteArray("n3w secret") << QByteArray("other secret") << 1 << "bob secret";
}

void TestServerCommands::passwordIsNotEchoedOnATerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, exitCode);
    QFETCH(QString, signsInWith);

    ServerProcess server;
    // Bob is added for every row, so that the passwd rows have an account to change; the add rows
    // don't use him.
    QVERIFY(server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("bob secret"), QStringLiteral("Bob")));
    QByteArray screen;
    QCOMPARE(runOnTerminal(server, arguments, {first, second}, screen), exitCode);
    // This also gives the next check its meaning: an empty screen would contain no password
    // either.
    QVERIFY2(screen.contains("Password: ") && screen.contains("Repeat password: "), screen.constData());
    QVERIFY2(!screen.contains(first) && !screen.contains(second), screen.constData());

    const QString email = arguments[2];
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Signing in with the first entry must fail exactly when the row expects another password or
    // none. For "add, repeated wrongly" signsInWith is empty, so the two differ and an empty token
    // is expected.
    QCOMPARE(server.login(email, QString::fromUtf8(first)).isEmpty(), signsInWith != QString::fromUtf8(first));
    if (!signsInWith.isEmpty())
        QVERIFY(!server.login(email, signsInWith).isEmpty());
}

// Starts the program through a plain QProcess because --db must be absent here. HOME and
// XDG_DATA_HOME point into a temporary directory, which keeps the test away from the real data of
// whoever runs it.
void TestServerCommands::databaseDefaultsToTheDataLocation()
{
    if (ServerProcess::onPostgres())
        QSKIP("the default database is an SQLite file");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess tool;
    endsWithTest(tool);
    tool.setProcessEnvironment(environment);
    tool.start(ServerProcess::executable(),
               {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ann@example.com"),
                QStringLiteral("--name"), QStringLiteral("Ann")});
    QVERIFY(tool.waitForStarted(10000));
    tool.write("a secret\n");
    // Ends standard input once the password has been written, so the command can't wait for more.
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QFileInfo database(home.filePath(QStringLiteral("data/Zentoria/vadide-server/vadide.sqlite")));
    QVERIFY(database.exists());
    // It holds password hashes: only its owner may read it.
    QCOMPARE(database.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestServerCommands::servesOverTls()
{
    TlsIdentity tls;
    if (!tls.make())
        QSKIP(TlsIdentity::kMissing);
    ServerProcess server;
    QVERIFY2(server.start(tls.serverArguments()), qPrintable(server.errorString()));
    QVERIFY(server.baseUrl().startsWith(QLatin1String("https://")));

    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(tls.trustingRequest(server.baseUrl() + QStringLiteral("/api/me")));
    // The spy may be attached after get() because the reply finishes from the event loop, which
    // first runs inside wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    // No token is sent, so 401 is the API's own answer and shows that the handshake succeeded.
    // After a failed handshake the attribute would be missing and read as 0.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    QVERIFY(!QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("detail")).toString().isEmpty());
    delete reply;
}

// Takes the certificate from one identity and the key from another, so each file is usable by
// itself and only the pairing is wrong.
void TestServerCommands::mismatchedTlsKeyIsRefused()
{
    TlsIdentity one;
    TlsIdentity other;
    if (!one.make() || !other.make())
        QSKIP(TlsIdentity::kMissing);
    ServerProcess server;
    QVERIFY(!server.start({QStringLiteral("--tls-cert"), one.cert, QStringLiteral("--tls-key"), other.key}));
    QVERIFY2(server.errorString().contains(QLatin1String("does not belong to the certificate")),
             qPrintable(server.errorString()));
}

void TestServerCommands::listensOnLoopbackNames_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("base"); // what the first line names, before the port

    QTest::newRow("localhost") << "localhost:0"
                               << "http://127.0.0.1:";
    QTest::newRow("IPv4 loopback") << "127.0.0.1:0"
                                   << "http://127.0.0.1:";
    QTest::newRow("IPv6 loopback") << "[::1]:0"
                                   << "http://[::1]:";
}

void TestServerCommands::listensOnLoopbackNames()
{
    QFETCH(QString, listen);
    QFETCH(QString, base);

    // Only the bracketed row needs IPv6. Listening on it briefly shows whether the machine has it;
    // the probe closes at the end of this block.
    if (listen.startsWith(QLatin1Char('['))) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("this machine has no IPv6 loopback");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess server;
    endsWithTest(server);
    server.start(ServerProcess::executable(),
                 {QStringLiteral("--db"), dir.filePath(QStringLiteral("db.sqlite")), QStringLiteral("--listen"),
                  listen});
    QVERIFY(server.waitForStarted(10000));
    // Also stops waiting when the server exits early. The line is then empty, and the check of the
    // prefix fails with the server's error output instead of after the full 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() != QProcess::Running, 15000);
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ") + base;
    QVERIFY2(line.startsWith(prefix), qPrintable(line + QString::fromLocal8Bit(server.readAllStandardError())));
    bool isNumber = false;
    const int port = line.mid(prefix.size()).toInt(&isNumber);
    QVERIFY(isNumber && port > 0);

    // The printed port is the one that answers.
    ApiClient client(line.mid(int(qstrlen("listening on "))));
    const ApiReply reply = client.get(QStringLiteral("/api/me"));
    QCOMPARE(reply.status, 401);
    // The server doesn't exit by itself, so it is killed, and waited for so that it is gone before
    // its database directory is removed.
    server.kill();
    server.waitForFinished();
}

// The guiless main gives the tests a QCoreApplication, whose event loop the network and process
// classes need, without requiring a display. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestServerCommands)
#include "tst_servercommands.moc"
