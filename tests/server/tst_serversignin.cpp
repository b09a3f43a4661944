// Sign-in under load and under attack: password checks never hold up other requests, failed
// attempts are limited per account and per address and the limit lifts again, a success clears
// the account's count, and tokens expire.
#include "apiclient.h"
#include "rawhttp.h"
#include "serverprocess.h"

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
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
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
    // A new sign-in works again.
    client.setToken(server.login(kEmail, kPassword));
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
}

QTEST_GUILESS_MAIN(TestServerSignIn)
#include "tst_serversignin.moc"
