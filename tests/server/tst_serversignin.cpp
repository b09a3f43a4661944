// Sign-in under load and under attack: password checks never hold up other requests, failed
// attempts are limited per account and per address and the limit lifts again, attempts sent all
// at once get no more guesses than the allowance, an e-mail address of any length is either
// refused plainly or counted, a success clears the account's count, and tokens expire.
#include "apiclient.h"
#include "rawhttp.h"
#include "serverprocess.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("correct horse");

QByteArray signInBody(const QString &email, const QString &password)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestServerSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_DATABASE(); }
    void requestsAreAnsweredWhileSignInsRun();
    void failedSignInsAreLimited_data();
    void failedSignInsAreLimited();
    void concurrentGuessesGetNoMoreThanTheAllowance_data();
    void concurrentGuessesGetNoMoreThanTheAllowance();
    void longEmailsAreRefusedOrCounted_data();
    void longEmailsAreRefusedOrCounted();
    void successClearsTheAccountsCount();
    void tokensExpire();

private:
    ApiReply signIn(ServerProcess &server, const QString &email, const QString &password);
};

ApiReply TestServerSignIn::signIn(ServerProcess &server, const QString &email, const QString &password)
{
    ApiClient client(server.baseUrl());
    return client.send("POST", QStringLiteral("/api/auth/native-login"), signInBody(email, password));
}

void TestServerSignIn::requestsAreAnsweredWhileSignInsRun()
{
    // Each sign-in counts against the limits while its password is checked: twenty at once need
    // an allowance of twenty.
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--sign-in-allowance"), QStringLiteral("20")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    const QByteArray token = server.login(kEmail, kPassword).toLatin1();
    QVERIFY(!token.isEmpty());

    // Twenty sign-ins on connections of their own, all sent before the GET.
    const int signIns = 20;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < signIns; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectRaw(*flood.back(), server.baseUrl()));
        flood.back()->write(rawRequest("POST", "/api/auth/native-login", signInBody(kEmail, kPassword)));
        QVERIFY(flood.back()->waitForBytesWritten(10000));
    }
    QTcpSocket reader;
    QVERIFY(connectRaw(reader, server.baseUrl()));
    reader.write(rawRequest("GET", "/api/me", QByteArray(), token));
    QByteArray answer;
    QCOMPARE(readAnswer(reader, 60000, answer), 200);

    // A server that checked passwords where it serves would have answered every sign-in first.
    int answered = 0;
    for (auto &socket : flood)
        answered += socket->bytesAvailable() > 0 || socket->waitForReadyRead(0) ? 1 : 0;
    QVERIFY2(answered < signIns / 2, qPrintable(QStringLiteral("%1 sign-ins were answered first").arg(answered)));

    for (auto &socket : flood) {
        QByteArray reply;
        QCOMPARE(readAnswer(*socket, 120000, reply), 200);
        QVERIFY(reply.contains("\"token\""));
    }
}

void TestServerSignIn::failedSignInsAreLimited_data()
{
    // With an allowance of 2, an account may fail twice and an address eight times.
    QTest::addColumn<bool>("sameAccount");
    QTest::addColumn<int>("allowedFailures");
    QTest::newRow("one account") << true << 2;
    QTest::newRow("one address, many accounts") << false << 8;
}

void TestServerSignIn::failedSignInsAreLimited()
{
    QFETCH(bool, sameAccount);
    QFETCH(int, allowedFailures);

    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--sign-in-allowance"), QStringLiteral("2")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    const auto target = [&](int attempt) {
        return sameAccount ? kEmail : QStringLiteral("guess%1@example.com").arg(attempt);
    };
    for (int attempt = 0; attempt < allowedFailures; ++attempt)
        QCOMPARE(signIn(server, target(attempt), QStringLiteral("wrong guess")).status, 401);

    // Past the allowance every attempt waits, the right password too.
    const ApiReply limited = signIn(server, sameAccount ? kEmail : target(allowedFailures), kPassword);
    QCOMPARE(limited.status, 429);
    QVERIFY2(limited.json.value(QLatin1String("detail")).toString().contains(QLatin1String("Try again in")),
             limited.body.constData());
    QVERIFY(limited.header("Retry-After").toInt() >= 1);
    if (!sameAccount)
        QCOMPARE(signIn(server, kEmail, kPassword).status, 429); // the address is what is limited

    // The limit lifts after the delay; the owner then signs in.
    QTRY_COMPARE_WITH_TIMEOUT(signIn(server, kEmail, kPassword).status, 200, 15000);
}

void TestServerSignIn::concurrentGuessesGetNoMoreThanTheAllowance_data()
{
    // With an allowance of 2, an account may fail twice and an address eight times.
    QTest::addColumn<bool>("sameAccount");
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("allowedGuesses");
    QTest::newRow("one account") << true << 1 << 2;
    QTest::newRow("one address, many accounts") << false << 1 << 8;
    QTest::newRow("one account through two servers") << true << 2 << 2;
}

void TestServerSignIn::concurrentGuessesGetNoMoreThanTheAllowance()
{
    QFETCH(bool, sameAccount);
    QFETCH(int, servers);
    QFETCH(int, allowedGuesses);

    const QStringList allowance{QStringLiteral("--sign-in-allowance"), QStringLiteral("2")};
    ServerProcess first;
    ServerProcess second;
    QVERIFY2(first.start(allowance), qPrintable(first.errorString()));
    QVERIFY(first.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    second.shareDatabaseWith(first);
    if (servers == 2)
        QVERIFY2(second.start(allowance), qPrintable(second.errorString()));

    // Thirty-two guesses on connections of their own, all sent before any answer is read.
    const int guesses = 32;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < guesses; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectRaw(*clients.back(), (i % servers ? second : first).baseUrl()));
    }
    for (int i = 0; i < guesses; ++i) {
        const QString email = sameAccount ? kEmail : QStringLiteral("guess%1@example.com").arg(i);
        clients[size_t(i)]->write(rawRequest("POST", "/api/auth/native-login",
                                             signInBody(email, QStringLiteral("guess %1").arg(i))));
    }
    for (auto &client : clients)
        QVERIFY(client->waitForBytesWritten(10000));
    QMap<int, int> answers; // status -> count
    for (auto &client : clients) {
        QByteArray reply;
        ++answers[readAnswer(*client, 120000, reply)];
    }
    // Each guess checked is a 401; every other attempt was refused before its check.
    QCOMPARE(answers.value(401), allowedGuesses);
    QCOMPARE(answers.value(429), guesses - allowedGuesses);
}

void TestServerSignIn::longEmailsAreRefusedOrCounted_data()
{
    QTest::addColumn<int>("length"); // in bytes
    QTest::addColumn<int>("status");
    QTest::newRow("3 KB: refused before any work") << 3000 << 400;
    QTest::newRow("320 bytes: counted as any other") << 320 << 401;
}

void TestServerSignIn::longEmailsAreRefusedOrCounted()
{
    QFETCH(int, length);
    QFETCH(int, status);

    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--sign-in-allowance"), QStringLiteral("1")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    // Random letters, which no database compresses to fit where a repeated one would.
    const QString domain = QStringLiteral("@example.com");
    QString email;
    while (email.size() + domain.size() < length)
        email += QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26)));
    email += domain;

    const ApiReply first = signIn(server, email, QStringLiteral("wrong"));
    QCOMPARE(first.status, status);
    QVERIFY2(!first.json.value(QLatin1String("detail")).toString().isEmpty(), first.body.constData());
    if (status == 400) {
        // Nothing was counted: more of them are refused alike, and others sign in all along.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(signIn(server, email, QStringLiteral("wrong %1").arg(i)).status, 400);
        QCOMPARE(signIn(server, kEmail, kPassword).status, 200);
    } else {
        // Counted: past the allowance of one, the next attempt waits.
        QCOMPARE(signIn(server, email, QStringLiteral("wrong again")).status, 429);
    }
}

void TestServerSignIn::successClearsTheAccountsCount()
{
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--sign-in-allowance"), QStringLiteral("2")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    QCOMPARE(signIn(server, kEmail, QStringLiteral("wrong one")).status, 401);
    QCOMPARE(signIn(server, kEmail, QStringLiteral("wrong two")).status, 401);
    QTRY_COMPARE_WITH_TIMEOUT(signIn(server, kEmail, kPassword).status, 200, 15000);
    // Counted afresh: two more failures are free again before the third waits.
    QCOMPARE(signIn(server, kEmail, QStringLiteral("wrong three")).status, 401);
    QCOMPARE(signIn(server, kEmail, QStringLiteral("wrong four")).status, 401);
    QCOMPARE(signIn(server, kEmail, QStringLiteral("wrong five")).status, 429);
}

void TestServerSignIn::tokensExpire()
{
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--token-lifetime"), QStringLiteral("2s")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    ApiClient client(server.baseUrl(), server.login(kEmail, kPassword));
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(client.get(QStringLiteral("/api/me")).status, 401, 15000);

    // A token's expiry was fixed when it was issued: a server started with a longer lifetime
    // does not bring it back, and a new sign-in works again.
    server.stop();
    QVERIFY2(server.start({QStringLiteral("--token-lifetime"), QStringLiteral("30d")}),
             qPrintable(server.errorString()));
    client.setBaseUrl(server.baseUrl());
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 401);
    client.setToken(server.login(kEmail, kPassword));
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
}

QTEST_GUILESS_MAIN(TestServerSignIn)
#include "tst_serversignin.moc"
