// The server's command line: refused options and the account subcommands, including a
// password change while the server runs.
#include "apiclient.h"
#include "serverprocess.h"

#include <QtTest>

class TestServerCommands : public QObject
{
    Q_OBJECT

private slots:
    void refusedCommandLine_data();
    void refusedCommandLine();
    void accountsAreAddedOnceAndListed();
    void passwordChangeEndsSessions();
};

void TestServerCommands::refusedCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("public address without TLS") << QStringList{"--listen", "0.0.0.0:0"} << QByteArray() << "without TLS";
    QTest::newRow("certificate without key") << QStringList{"--listen", "127.0.0.1:0", "--tls-cert", "c.pem"} << QByteArray() << "go together";
    QTest::newRow("address without port") << QStringList{"--listen", "127.0.0.1"} << QByteArray() << "HOST:PORT";
    QTest::newRow("add without name") << QStringList{"user", "add", "ann@example.com"} << QByteArray("pw\n") << "--name";
    QTest::newRow("add a non-address") << QStringList{"user", "add", "ann", "--name", "Ann"} << QByteArray("pw\n") << "e-mail";
    QTest::newRow("name on list") << QStringList{"user", "list", "--name", "Ann"} << QByteArray() << "user add";
    QTest::newRow("unknown command") << QStringList{"user", "remove", "ann@example.com"} << QByteArray() << "Unknown command";
    QTest::newRow("empty password") << QStringList{"user", "add", "ann@example.com", "--name", "Ann"} << QByteArray("\n") << "no password";
    QTest::newRow("new password for nobody") << QStringList{"user", "passwd", "zed@example.com"} << QByteArray("pw\n") << "no account";
}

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
    QVERIFY(server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("Ann Lee"),
                           QStringLiteral("Pro plan"), true));
    QVERIFY(server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"), QStringLiteral("Bob")));
    // The same address in other letter case is the same account.
    QVERIFY(!server.addUser(QStringLiteral("ANN@example.com"), QStringLiteral("other"), QStringLiteral("Imposter")));
    QVERIFY(server.commandError().contains("already has an account"));

    QCOMPARE(server.runCommand({QStringLiteral("user"), QStringLiteral("list")}), 0);
    QCOMPARE(server.commandOutput(), QByteArray("ann@example.com\tAnn Lee\tPro plan\tincluded\n"
                                                "bob@example.com\tBob\t\t-\n"));
}

void TestServerCommands::passwordChangeEndsSessions()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("old pw"), QStringLiteral("Ann")));
    const QString oldToken = server.login(QStringLiteral("ann@example.com"), QStringLiteral("old pw"));
    QVERIFY(!oldToken.isEmpty());

    QCOMPARE(server.runCommand({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("Ann@Example.com")},
                               "new pw\n"), 0);
    ApiClient client(server.baseUrl(), oldToken);
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 401);
    QVERIFY(server.login(QStringLiteral("ann@example.com"), QStringLiteral("old pw")).isEmpty());
    client.setToken(server.login(QStringLiteral("ann@example.com"), QStringLiteral("new pw")));
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
}

QTEST_GUILESS_MAIN(TestServerCommands)
#include "tst_servercommands.moc"
