// Connections that a well-behaved client never makes: silent, cut short, dripping, idle, too
// many, never reading its answers, asking to switch protocols, or TLS handshakes cut after a few
// bytes. Each is ended or refused, and the server keeps serving others.
#include "apiclient.h"
#include "rawhttp.h"
#include "serverprocess.h"
#include "tlsfiles.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The start of a TLS ClientHello that announces 512 bytes and sends none of them.
const QByteArray kCutClientHello = QByteArray::fromHex("1603010200");

QString signInToken(ServerProcess &server)
{
    if (!server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"), QStringLiteral("Ann")))
        return {};
    return server.login(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
}

} // namespace

class TestServerConnections : public QObject {
    Q_OBJECT

private slots:
    void stalledConnectionsAreClosed_data();
    void stalledConnectionsAreClosed();
    void aBodyThatKeepsMovingIsNeverCut();
    void connectionsPastTheCapAreRefused();
    void clientThatDoesNotReadIsDropped();
    void upgradeIsRefusedOnceWithoutALogLine();
    void cutTlsHandshakesHoldNothingUp_data();
    void cutTlsHandshakesHoldNothingUp();
};

void TestServerConnections::stalledConnectionsAreClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("drip"); // keeps sending a byte at a time, never finishing the request
    QTest::addColumn<int>("answer"); // the status of the one answer expected, 0 for none

    const QByteArray whole = rawRequest("GET", "/api/me");
    QTest::newRow("silent") << QByteArray() << false << 0;
    QTest::newRow("half a header") << whole.left(20) << false << 408;
    QTest::newRow("headers without the body")
        << rawRequest("PUT", "/api/documents/x", "{\"title\":\"t\"}").chopped(5) << false << 408;
    QTest::newRow("a header dripping") << QByteArray("GET /api/me HTTP/1.1\r\nX-Drip: a") << true << 408;
    QTest::newRow("idle after an answer") << whole << false << 401;
}

void TestServerConnections::stalledConnectionsAreClosed()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, drip);
    QFETCH(int, answer);

    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--request-timeout"), QStringLiteral("1s"), QStringLiteral("--idle-timeout"),
                           QStringLiteral("1s")}),
             qPrintable(server.errorString()));
    QTcpSocket socket;
    QVERIFY(connectRaw(socket, server.baseUrl()));
    socket.write(sent);
    QByteArray received;
    // A byte at a time until an answer comes; waiting for that answer paces the drip.
    for (QDeadlineTimer deadline(20000);
         drip && received.isEmpty() && !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState;) {
        socket.write("a");
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    QVERIFY2(readUntilClosed(socket, 20000, received), "the server kept the connection open");
    QCOMPARE(received.count("HTTP/1.1 "), answer ? 1 : 0);
    if (answer)
        QVERIFY2(received.startsWith("HTTP/1.1 " + QByteArray::number(answer)), received.constData());

    // Others are served all along.
    ApiClient client(server.baseUrl());
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 401);
}

// The time-out counts a body's silence, not its whole transfer: a save on a slow link that takes
// several time-outs to arrive is stored, while one that stops is answered 408 (above).
void TestServerConnections::aBodyThatKeepsMovingIsNeverCut()
{
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--request-timeout"), QStringLiteral("3s")}),
             qPrintable(server.errorString()));
    const QString token = signInToken(server);
    QVERIFY(!token.isEmpty());
    ApiClient client(server.baseUrl(), token);
    const ApiReply made = client.post(QStringLiteral("/api/documents"),
                                      {{QStringLiteral("app"), QStringLiteral("sheets")},
                                       {QStringLiteral("title"), QStringLiteral("Slow")},
                                       {QStringLiteral("content"), QJsonObject()}});
    QCOMPARE(made.status, 201);
    const QString path = QStringLiteral("/api/documents/") + made.json.value(QLatin1String("id")).toString();
    const QJsonObject content{{QStringLiteral("pad"), QString(8000, QLatin1Char('x'))}};
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Slow")},
                                                      {QStringLiteral("content"), content}})
                                .toJson();
    const QByteArray request = rawRequest("PUT", path.toLatin1(), body, token.toLatin1());
    const int headEnd = int(request.indexOf("\r\n\r\n")) + 4;

    QTcpSocket socket;
    QVERIFY(connectRaw(socket, server.baseUrl()));
    socket.write(request.left(headEnd));
    // Ten pieces, each sent once the server has had half a second to answer and did not: five
    // seconds in all against a time-out of three, with room for a machine busy with other work.
    const int pieces = 10;
    const int step = int(body.size()) / pieces + 1;
    for (int at = headEnd; at < request.size(); at += step) {
        QVERIFY2(!socket.waitForReadyRead(500), socket.readAll().constData());
        socket.write(request.mid(at, step));
        QVERIFY(socket.waitForBytesWritten(5000));
    }
    QByteArray answer;
    QCOMPARE(readAnswer(socket, 10000, answer), 200);
    QCOMPARE(client.get(path).json.value(QLatin1String("content")).toObject(), content);
}

void TestServerConnections::connectionsPastTheCapAreRefused()
{
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--max-connections"), QStringLiteral("4")}),
             qPrintable(server.errorString()));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectRaw(*held.back(), server.baseUrl()));
    }
    // The fifth is closed at once rather than left waiting.
    QTcpSocket extra;
    QVERIFY(connectRaw(extra, server.baseUrl()));
    extra.write(rawRequest("GET", "/api/me"));
    QByteArray received;
    QVERIFY2(readUntilClosed(extra, 10000, received), "a connection past the cap was left open");
    QCOMPARE(received, QByteArray());

    // Those within the cap are served, and a place that frees up is taken again.
    held.front()->write(rawRequest("GET", "/api/me"));
    QByteArray answer;
    QCOMPARE(readAnswer(*held.front(), 10000, answer), 401);
    held.back()->abort();
    held.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(ApiClient(server.baseUrl()).get(QStringLiteral("/api/me")).status, 401, 10000);
}

void TestServerConnections::clientThatDoesNotReadIsDropped()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString token = signInToken(server);
    QVERIFY(!token.isEmpty());
    ApiClient client(server.baseUrl(), token);
    const QJsonObject content{{QStringLiteral("pad"), QString(4 * 1024 * 1024, QLatin1Char('x'))}};
    const ApiReply made = client.post(QStringLiteral("/api/documents"),
                                      {{QStringLiteral("app"), QStringLiteral("sheets")},
                                       {QStringLiteral("title"), QStringLiteral("Big")},
                                       {QStringLiteral("content"), content}});
    QCOMPARE(made.status, 201);
    const QByteArray path = "/api/documents/" + made.json.value(QLatin1String("id")).toString().toLatin1();

    // Asks for the 4 MB again and again and reads none of it. Once the server drops the
    // connection, the next write fails; a server that queued every answer would never drop it.
    QTcpSocket greedy;
    greedy.setReadBufferSize(1);
    QVERIFY(connectRaw(greedy, server.baseUrl()));
    const QByteArray request = rawRequest("GET", path, QByteArray(), token.toLatin1());
    QDeadlineTimer deadline(30000);
    for (int asked = 0; greedy.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired(); ++asked) {
        greedy.write(asked < 100 ? request : QByteArray("\r\n"));
        greedy.waitForBytesWritten(200);
    }
    QCOMPARE(greedy.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(client.get(QString::fromLatin1(path)).status, 200);
}

void TestServerConnections::upgradeIsRefusedOnceWithoutALogLine()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QByteArray upgrade = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                               "Upgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        QTcpSocket socket;
        QVERIFY(connectRaw(socket, server.baseUrl()));
        socket.write(upgrade);
        QByteArray received;
        QVERIFY2(readUntilClosed(socket, 10000, received), "the connection stayed open after the refusal");
        QCOMPARE(received.count("HTTP/1.1 "), 1);
        QVERIFY2(received.startsWith("HTTP/1.1 400"), received.constData());
        QVERIFY(received.contains("\"detail\""));
    }
    QCOMPARE(ApiClient(server.baseUrl()).get(QStringLiteral("/api/me")).status, 401);
    QCOMPARE(server.serverLog(), QByteArray());
}

void TestServerConnections::cutTlsHandshakesHoldNothingUp_data()
{
    QTest::addColumn<bool>("closeThem");
    QTest::newRow("30 cut and closed at once") << true;
    QTest::newRow("30 cut and held open") << false;
}

void TestServerConnections::cutTlsHandshakesHoldNothingUp()
{
    QFETCH(bool, closeThem);

    TlsIdentity tls;
    if (!tls.make())
        QSKIP(TlsIdentity::kMissing);
    ServerProcess server;
    QVERIFY2(server.start(tls.serverArguments() << QStringLiteral("--handshake-timeout") << QStringLiteral("2s")),
             qPrintable(server.errorString()));

    std::vector<std::unique_ptr<QTcpSocket>> cut;
    for (int i = 0; i < 30; ++i) {
        cut.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectRaw(*cut.back(), server.baseUrl()));
        cut.back()->write(kCutClientHello);
        QVERIFY(cut.back()->waitForBytesWritten(5000));
    }
    if (closeThem)
        cut.clear();

    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(tls.trustingRequest(server.baseUrl() + QStringLiteral("/api/me")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    delete reply;

    // A handshake that never finishes is ended.
    for (auto &socket : cut) {
        QByteArray received;
        QVERIFY2(readUntilClosed(*socket, 20000, received), "a cut handshake was held open");
    }
}

QTEST_GUILESS_MAIN(TestServerConnections)
#include "tst_serverconnections.moc"
