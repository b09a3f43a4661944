// Connections that a well-behaved client never makes: silent, cut short, dripping, idle, too
// many, never reading its answers, asking to switch protocols, TLS handshakes cut after a few
// bytes, or large bodies half sent by callers not signed in. Each is ended or refused, the server
// keeps serving others, and what such bodies cost in memory is bounded and handed back. Bodies
// come as they are, chunked, or after "Expect: 100-continue", each up to the same limits.
#include "apiclient.h"
#include "rawhttp.h"
#include "serverprocess.h"
#include "tlsfiles.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The start of a TLS ClientHello that announces 512 bytes and sends none of them.
const QByteArray kCutClientHello = QByteArray::fromHex("1603010200");

// The sanitizer's allocator keeps what is freed in quarantine, and so keeps the server's size up:
// memory bounds are checked in the plain build.
#if defined(__SANITIZE_ADDRESS__)
const bool kMeasuresMemory = false;
#else
const bool kMeasuresMemory = true;
#endif

const qint64 kMiB = 1024 * 1024;

// A document body of about size bytes, in the shape the client sends.
QByteArray documentBody(qint64 size, bool withApp)
{
    QJsonObject body{{QStringLiteral("title"), QStringLiteral("Big")},
                     {QStringLiteral("content"),
                      QJsonObject{{QStringLiteral("pad"), QString(int(size), QLatin1Char('x'))}}}};
    if (withApp)
        body.insert(QStringLiteral("app"), QStringLiteral("sheets"));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A request with the body in chunks of chunkSize bytes.
QByteArray chunkedRequest(const QByteArray &method, const QByteArray &path, const QByteArray &body, int chunkSize,
                          const QByteArray &token)
{
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    request += "Transfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += chunkSize) {
        const QByteArray chunk = body.mid(at, chunkSize);
        request += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return request + "0\r\n\r\n";
}

bool allWritten(const std::vector<std::unique_ptr<QTcpSocket>> &sockets)
{
    return std::all_of(sockets.begin(), sockets.end(), [](const auto &socket) { return socket->bytesToWrite() == 0; });
}

// The status of the one answer the server sent to request, on a connection of its own, before it
// closed that connection; 0 when it kept it open, -1 when it sent no answer or several.
int soleAnswerBeforeClose(const QString &baseUrl, const QByteArray &request, QByteArray &received)
{
    QTcpSocket socket;
    if (!connectRaw(socket, baseUrl))
        return -1;
    socket.write(request);
    if (!readUntilClosed(socket, 20000, received))
        return 0;
    return received.count("HTTP/1.1 ") == 1 ? received.mid(9, 3).toInt() : -1;
}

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
    void aConnectionAskedToCloseIsClosed_data();
    void aConnectionAskedToCloseIsClosed();
    void connectionsPastTheCapAreRefused();
    void clientThatDoesNotReadIsDropped();
    void upgradeIsRefusedOnceWithoutALogLine();
    void cutTlsHandshakesHoldNothingUp_data();
    void cutTlsHandshakesHoldNothingUp();
    void halfSentBodiesCostLittle_data();
    void halfSentBodiesCostLittle();
    void memoryIsHandedBackAfterLargeSaves();
    void bodiesAreTakenUpToTheLimits_data();
    void bodiesAreTakenUpToTheLimits();
    void bodyMemoryIsCappedOverAllConnections();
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

void TestServerConnections::aConnectionAskedToCloseIsClosed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answer");
    const QByteArray bogus = "Authorization: Bearer " + QByteArray(64, 'a') + "\r\n";
    QTest::newRow("Connection: close, an answer from the database")
        << "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + bogus + "\r\n"
        << 401;
    QTest::newRow("Connection: close, an answer without it")
        << QByteArray("GET /downloads/x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n") << 404;
    QTest::newRow("HTTP/1.0") << "GET /api/me HTTP/1.0\r\n" + bogus + "\r\n" << 401;
}

// A client that reads to the end of the connection is not kept waiting for the idle time-out.
void TestServerConnections::aConnectionAskedToCloseIsClosed()
{
    QFETCH(QByteArray, request);
    QFETCH(int, answer);

    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--idle-timeout"), QStringLiteral("5m")}), qPrintable(server.errorString()));
    QByteArray received;
    QCOMPARE(soleAnswerBeforeClose(server.baseUrl(), request, received), answer);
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
        QByteArray received;
        QCOMPARE(soleAnswerBeforeClose(server.baseUrl(), upgrade, received), 400);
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

void TestServerConnections::halfSentBodiesCostLittle_data()
{
    QTest::addColumn<QByteArray>("request"); // method and path
    QTest::addColumn<QString>("token"); // "valid", "unknown" or none
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("answer");
    QTest::newRow("a save without a token") << QByteArray("PUT /api/documents/x") << QString() << false << 413;
    QTest::newRow("a save with an unknown token") << QByteArray("PUT /api/documents/x") << "unknown" << false << 401;
    QTest::newRow("a chunked save without a token") << QByteArray("PUT /api/documents/x") << QString() << true << 413;
    QTest::newRow("a token, at an address without large bodies")
        << QByteArray("POST /api/auth/native-login") << "valid" << false << 413;
}

// Thirty-two connections each announce a body of 63 MiB, send 4 MiB of it and stop. Each is
// answered from its head, while it still sends; what they sent is dropped as it comes.
void TestServerConnections::halfSentBodiesCostLittle()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, token);
    QFETCH(bool, chunked);
    QFETCH(int, answer);

    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString valid = signInToken(server);
    QVERIFY(!valid.isEmpty());
    const qint64 before = server.residentMemory();
    QByteArray head = request + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.isEmpty())
        head += "Authorization: Bearer " + (token == QLatin1String("valid") ? valid.toLatin1() : QByteArray(64, 'a'))
            + "\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n3f00000\r\n")
                    : "Content-Length: " + QByteArray::number(63 * kMiB) + "\r\n\r\n";

    std::vector<std::unique_ptr<QTcpSocket>> senders;
    for (int i = 0; i < 32; ++i) {
        senders.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectRaw(*senders.back(), server.baseUrl()));
        senders.back()->write(head + QByteArray(4 * kMiB, ' '));
    }
    QTRY_VERIFY_WITH_TIMEOUT(allWritten(senders), 60000);
    for (auto &sender : senders) {
        QByteArray received;
        QCOMPARE(readAnswer(*sender, 20000, received), answer);
        QVERIFY2(received.contains("\"detail\""), received.constData());
    }
    const qint64 held = server.residentMemory();
    senders.clear();
    QCOMPARE(ApiClient(server.baseUrl()).get(QStringLiteral("/api/me")).status, 401);
    if (!kMeasuresMemory)
        return;
    // 32 bodies of 4 MiB, held twice each, would be 256 MiB.
    QVERIFY2(held - before < 64 * kMiB,
             qPrintable(QStringLiteral("%1 MiB before, %2 MiB with the bodies half sent")
                            .arg(before / kMiB)
                            .arg(held / kMiB)));
    QTRY_VERIFY2_WITH_TIMEOUT(server.residentMemory() - before < 32 * kMiB,
                              qPrintable(QStringLiteral("%1 MiB before, %2 MiB after the senders left")
                                             .arg(before / kMiB)
                                             .arg(server.residentMemory() / kMiB)),
                              20000);
}

void TestServerConnections::memoryIsHandedBackAfterLargeSaves()
{
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QByteArray token = signInToken(server).toLatin1();
    QVERIFY(!token.isEmpty());
    const qint64 before = server.residentMemory();

    // Four saves of 24 MiB at once, each on a connection of its own that then closes.
    const QByteArray body = documentBody(24 * kMiB, true);
    std::vector<std::unique_ptr<QTcpSocket>> savers;
    for (int i = 0; i < 4; ++i) {
        savers.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectRaw(*savers.back(), server.baseUrl()));
        savers.back()->write(rawRequest("POST", "/api/documents", body, token));
    }
    QTRY_VERIFY_WITH_TIMEOUT(allWritten(savers), 120000);
    for (auto &saver : savers) {
        QByteArray received;
        QCOMPARE(readAnswer(*saver, 120000, received), 201);
    }
    savers.clear();
    if (kMeasuresMemory)
        QTRY_VERIFY2_WITH_TIMEOUT(server.residentMemory() - before < 64 * kMiB,
                                  qPrintable(QStringLiteral("%1 MiB before the saves, %2 MiB after")
                                                 .arg(before / kMiB)
                                                 .arg(server.residentMemory() / kMiB)),
                                  20000);
    QCOMPARE(ApiClient(server.baseUrl(), QString::fromLatin1(token)).get(QStringLiteral("/api/me")).status, 200);
}

void TestServerConnections::bodiesAreTakenUpToTheLimits_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<qint64>("size"); // of what the body carries
    QTest::addColumn<QString>("framing"); // "chunked", or "expect" for Content-Length after Expect
    QTest::addColumn<int>("answer");

    QTest::newRow("a sign-in, chunked") << QByteArray("/api/auth/native-login") << false << qint64(0) << "chunked"
                                        << 200;
    QTest::newRow("a sign-in past the small limit, chunked")
        << QByteArray("/api/auth/native-login") << false << 64 * 1024LL << "chunked" << 413;
    QTest::newRow("a save of 3 MiB, chunked") << QByteArray("/api/documents") << true << 3 * kMiB << "chunked" << 201;
    QTest::newRow("a save of 3 MiB without a token, chunked")
        << QByteArray("/api/documents") << false << 3 * kMiB << "chunked" << 413;
    QTest::newRow("a save past the large limit, chunked")
        << QByteArray("/api/documents") << true << 65 * kMiB << "chunked" << 413;
    QTest::newRow("a save of 3 MiB after Expect")
        << QByteArray("/api/documents") << true << 3 * kMiB << "expect" << 201;
    QTest::newRow("a save without a token, after Expect")
        << QByteArray("/api/documents") << false << 3 * kMiB << "expect" << 413;
}

void TestServerConnections::bodiesAreTakenUpToTheLimits()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, signedIn);
    QFETCH(qint64, size);
    QFETCH(QString, framing);
    QFETCH(int, answer);

    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QByteArray token = signInToken(server).toLatin1();
    QVERIFY(!token.isEmpty());
    const bool signingIn = path.endsWith("native-login");
    const QByteArray body = signingIn
        ? QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                    {QStringLiteral("password"),
                                     size ? QString(int(size), QLatin1Char('x')) : QStringLiteral("correct horse")}})
              .toJson(QJsonDocument::Compact)
        : documentBody(size, true);
    const QByteArray bearer = signedIn ? token : QByteArray();

    QTcpSocket socket;
    QVERIFY(connectRaw(socket, server.baseUrl()));
    QByteArray received;
    if (framing == QLatin1String("chunked")) {
        socket.write(chunkedRequest("POST", path, body, 64 * 1024, bearer));
    } else {
        // The body goes only once the server says it wants it; a refusal comes instead.
        const QByteArray request = rawRequest("POST", path, body, bearer);
        const int headEnd = int(request.indexOf("\r\n\r\n"));
        socket.write(request.left(headEnd) + "\r\nExpect: 100-continue\r\n\r\n");
        if (answer < 400) {
            QCOMPARE(readAnswer(socket, 20000, received), 100);
            received.clear();
            socket.write(body);
        }
    }
    QCOMPARE(readAnswer(socket, 120000, received), answer);
    QVERIFY2(received.contains(answer < 400 ? "\"" : "\"detail\""), received.constData());
    if (answer == 201) {
        const QByteArray id = QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4))
                                  .object()
                                  .value(QLatin1String("id"))
                                  .toString()
                                  .toLatin1();
        const ApiReply stored = ApiClient(server.baseUrl(), QString::fromLatin1(token))
                                    .get(QStringLiteral("/api/documents/") + QString::fromLatin1(id));
        QCOMPARE(stored.json.value(QLatin1String("content"))[QLatin1String("pad")].toString().size(), size);
    }
}

void TestServerConnections::bodyMemoryIsCappedOverAllConnections()
{
    // Room for one body of 1 MiB arriving (held twice while it does) and a little more.
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--body-memory"), QStringLiteral("3M")}), qPrintable(server.errorString()));
    const QByteArray token = signInToken(server).toLatin1();
    QVERIFY(!token.isEmpty());
    const QByteArray body = documentBody(kMiB - 100, true);

    // One save half sent and held; the server has seen its head once it answers another request.
    QTcpSocket first;
    QVERIFY(connectRaw(first, server.baseUrl()));
    const QByteArray firstRequest = rawRequest("POST", "/api/documents", body, token);
    first.write(firstRequest.left(firstRequest.size() / 2));
    QVERIFY(first.waitForBytesWritten(10000));
    QCOMPARE(ApiClient(server.baseUrl()).get(QStringLiteral("/api/me")).status, 401);

    // A second body finds no room: it is told to come back, before it is sent whole.
    QTcpSocket second;
    QVERIFY(connectRaw(second, server.baseUrl()));
    second.write(rawRequest("POST", "/api/documents", body, token));
    QByteArray received;
    QCOMPARE(readAnswer(second, 20000, received), 503);
    QVERIFY2(received.contains("Retry-After: "), received.constData());

    // Once the first is whole and answered, there is room again.
    first.write(firstRequest.mid(firstRequest.size() / 2));
    received.clear();
    QCOMPARE(readAnswer(first, 20000, received), 201);
    ApiClient client(server.baseUrl(), QString::fromLatin1(token));
    QCOMPARE(client.send("POST", QStringLiteral("/api/documents"), body).status, 201);
}

QTEST_GUILESS_MAIN(TestServerConnections)
#include "tst_serverconnections.moc"
