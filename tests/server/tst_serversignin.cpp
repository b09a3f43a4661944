// Sign-in under load and under attack: password checks never hold up other requests, failed
// attempts are limited per account and per address and the limit lifts again, attempts sent all
// at once get no more guesses than the allowance, an e-mail address of any length is either
// refused plainly or counted, one client's flood behind a proxy or on a shared address locks no
// one else out (trusted proxies, device tokens, a capped delay), the records of failures stay
// bounded, a success clears the account's count, and tokens expire as they were issued.
#include "apiclient.h"
#include "directsql.h"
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
    void aFloodBehindAProxyLocksOutNoOneElse_data();
    void aFloodBehindAProxyLocksOutNoOneElse();
    void aDeviceTokenSparesTheAddressLimit();
    void theAddressLimitSlowsButNeverLocksOut();
    void failureRecordsAreCappedAndExpire();
    void successClearsTheAccountsCount();
    void tokensExpire();

private:
    // Starts server with arguments, and with Ann's account.
    static bool startWithAnn(ServerProcess &server, const QStringList &arguments);
    ApiReply signIn(ServerProcess &server, const QString &email, const QString &password,
                    const QByteArray &forwardedFor = QByteArray(), const QString &deviceToken = QString());
};

bool TestServerSignIn::startWithAnn(ServerProcess &server, const QStringList &arguments)
{
    return server.start(arguments) && server.addUser(kEmail, kPassword, QStringLiteral("Ann"));
}

ApiReply TestServerSignIn::signIn(ServerProcess &server, const QString &email, const QString &password,
                                  const QByteArray &forwardedFor, const QString &deviceToken)
{
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    if (!deviceToken.isEmpty())
        body.insert(QStringLiteral("device_token"), deviceToken);
    QList<QNetworkReply::RawHeaderPair> headers;
    if (!forwardedFor.isEmpty())
        headers.append({"X-Forwarded-For", forwardedFor});
    ApiClient client(server.baseUrl());
    return client.send("POST", QStringLiteral("/api/auth/native-login"),
                       QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

void TestServerSignIn::requestsAreAnsweredWhileSignInsRun()
{
    // Each sign-in counts against the limits while its password is checked: twenty at once need
    // an allowance of twenty.
    ServerProcess server;
    QVERIFY2(startWithAnn(server, {QStringLiteral("--sign-in-allowance"), QStringLiteral("20")}),
             qPrintable(server.errorString()));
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
    QVERIFY2(startWithAnn(server, {QStringLiteral("--sign-in-allowance"), QStringLiteral("2")}),
             qPrintable(server.errorString()));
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
    QVERIFY2(startWithAnn(server, {QStringLiteral("--sign-in-allowance"), QStringLiteral("1")}),
             qPrintable(server.errorString()));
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

void TestServerSignIn::aFloodBehindAProxyLocksOutNoOneElse_data()
{
    // With an allowance of 1 an address may fail four times. The flood and the sign-in after it
    // name their clients in X-Forwarded-For, as a load balancer does.
    QTest::addColumn<bool>("trusted"); // the connection comes from a trusted proxy
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<int>("othersAnswer");
    QTest::newRow("behind a trusted proxy") << true << QByteArray("203.0.113.5") << 200;
    QTest::newRow("behind a trusted proxy, another's address forged before the flood's")
        << true << QByteArray("198.51.100.7, 203.0.113.5") << 200;
    // Anyone may send the header: from a client that is no proxy it names nobody.
    QTest::newRow("the header from a client that is no proxy") << false << QByteArray("203.0.113.5") << 429;
}

void TestServerSignIn::aFloodBehindAProxyLocksOutNoOneElse()
{
    QFETCH(bool, trusted);
    QFETCH(QByteArray, flood);
    QFETCH(int, othersAnswer);

    ServerProcess server;
    QStringList arguments{QStringLiteral("--sign-in-allowance"), QStringLiteral("1")};
    if (trusted)
        arguments << QStringLiteral("--trusted-proxy") << QStringLiteral("127.0.0.0/8");
    QVERIFY2(startWithAnn(server, arguments), qPrintable(server.errorString()));
    for (int attempt = 0; attempt < 4; ++attempt)
        QCOMPARE(
            signIn(server, QStringLiteral("guess%1@example.com").arg(attempt), QStringLiteral("wrong"), flood).status,
            401);
    QCOMPARE(signIn(server, QStringLiteral("guess@example.com"), QStringLiteral("wrong"), flood).status, 429);
    QCOMPARE(signIn(server, kEmail, kPassword, "198.51.100.7").status, othersAnswer);
}

void TestServerSignIn::aDeviceTokenSparesTheAddressLimit()
{
    ServerProcess server;
    QVERIFY2(startWithAnn(server, {QStringLiteral("--sign-in-allowance"), QStringLiteral("1")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(QStringLiteral("bob@example.com"), kPassword, QStringLiteral("Bob")));
    const ApiReply first = signIn(server, kEmail, kPassword);
    QCOMPARE(first.status, 200);
    const QString device = first.json.value(QLatin1String("device_token")).toString();
    QVERIFY(!device.isEmpty());
    const QString bobsDevice = signIn(server, QStringLiteral("bob@example.com"), kPassword)
                                   .json.value(QLatin1String("device_token"))
                                   .toString();

    // Someone else at the same address guesses until the address must wait.
    for (int attempt = 0; attempt < 4; ++attempt)
        QCOMPARE(signIn(server, QStringLiteral("guess%1@example.com").arg(attempt), QStringLiteral("wrong")).status,
                 401);
    QCOMPARE(signIn(server, kEmail, kPassword).status, 429);
    QCOMPARE(signIn(server, kEmail, kPassword, QByteArray(), bobsDevice).status, 429); // another account's
    QCOMPARE(signIn(server, kEmail, kPassword, QByteArray(), QString(64, QLatin1Char('a'))).status, 429);

    // Ann's own device signs in, and is given a new token in place of the one it showed.
    const ApiReply again = signIn(server, kEmail, kPassword, QByteArray(), device);
    QCOMPARE(again.status, 200);
    const QString next = again.json.value(QLatin1String("device_token")).toString();
    QVERIFY(!next.isEmpty() && next != device);
    QCOMPARE(signIn(server, kEmail, kPassword, QByteArray(), device).status, 429);
    QCOMPARE(signIn(server, kEmail, kPassword, QByteArray(), next).status, 200);
}

void TestServerSignIn::theAddressLimitSlowsButNeverLocksOut()
{
    // An address that failed a thousand times, the last just now.
    ServerProcess server;
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    QVERIFY(runSqlOn(server.database(),
                     {QStringLiteral("INSERT INTO sign_in_failures (subject, failures, last_failure) VALUES"
                                     " ('address:127.0.0.1', 1000, %1)")
                          .arg(QDateTime::currentMSecsSinceEpoch())}));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const ApiReply limited = signIn(server, kEmail, kPassword);
    QCOMPARE(limited.status, 429);
    const int seconds = limited.header("Retry-After").toInt();
    QVERIFY2(seconds >= 1 && seconds <= 5 * 60, limited.header("Retry-After").constData());
}

void TestServerSignIn::failureRecordsAreCappedAndExpire()
{
    // Counts of a flood of e-mail addresses without accounts, from many client addresses: 2000 of
    // them stored in one millisecond, as a flood stores many, and the newest of all; beside them
    // those left from two days before.
    ServerProcess server;
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString seed = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                                        " INSERT INTO sign_in_failures (subject, failures, last_failure)"
                                        " SELECT '%2' || i, 1, %3 FROM n");
    QVERIFY(runSqlOn(server.database(),
                     {seed.arg(2000).arg(QStringLiteral("account:flood")).arg(now + 60000),
                      seed.arg(50).arg(QStringLiteral("account:old")).arg(now - 2 * 86400000)}));
    QVERIFY2(server.start({QStringLiteral("--sign-in-records"), QStringLiteral("20"),
                           QStringLiteral("--sweep-interval"), QStringLiteral("1s"), QStringLiteral("--trusted-proxy"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--sign-in-allowance"), QStringLiteral("100")}),
             qPrintable(server.errorString()));
    QCOMPARE(signIn(server, kEmail, QStringLiteral("wrong")).status, 401); // an account's count is never evicted
    for (int i = 0; i < 12; ++i)
        QCOMPARE(signIn(server, QStringLiteral("nobody%1@example.com").arg(QRandomGenerator::global()->generate()),
                        QStringLiteral("wrong"), QStringLiteral("192.0.2.%1").arg(i + 1).toLatin1())
                     .status,
                 401);

    DirectSql database(server.database());
    const auto count = [&](const QString &where) {
        return database.value(QStringLiteral("SELECT count(*) FROM sign_in_failures WHERE ") + where).toInt();
    };
    // Exactly the newest are kept, however many share their millisecond.
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("of_account = 0")), 20, 20000);
    QCOMPARE(count(QStringLiteral("subject LIKE 'account:flood%'")), 20);
    QCOMPARE(count(QStringLiteral("last_failure < %1").arg(now - 86400000)), 0);
    QCOMPARE(count(QStringLiteral("of_account = 1")), 1);
    QCOMPARE(signIn(server, kEmail, kPassword).status, 200);
}

void TestServerSignIn::successClearsTheAccountsCount()
{
    ServerProcess server;
    QVERIFY2(startWithAnn(server, {QStringLiteral("--sign-in-allowance"), QStringLiteral("2")}),
             qPrintable(server.errorString()));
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
    QVERIFY2(startWithAnn(server, {QStringLiteral("--token-lifetime"), QStringLiteral("2s")}),
             qPrintable(server.errorString()));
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
