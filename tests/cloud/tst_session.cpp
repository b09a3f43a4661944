// The request rules every cloud feature relies on: the base URL and its one-slash rule, the
// Authorization header as it arrives on the wire, https-only credentials, the reading of reply
// bodies and the time-out that turns a silent service into an unreachable one.
#include "tests/cloud/cloudfixture.h"

#include "cloud/session.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

// The network tests each start a FakeService, point ZENTORIA_API at it, send through Session's
// static functions and then check two sides: the Reply that take() hands back and the requests the
// fake recorded. The other tests look only at the URL that Session builds or judges.
// Session::token, Session::timeoutMs and the environment variable belong to the whole process, and
// no test puts them back, so init() resets between them. A reply passes through send(), a wait and
// take() in that order, since Qt's network layer only makes progress while an event loop runs.
class TestSession : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

    // Sends one request built by Session to the fake service and waits for it.
    static Session::Reply roundTrip(QNetworkAccessManager &net, const QNetworkRequest &request)
    {
        // send() only starts the transfer; wait() must return before take(), which would otherwise
        // read a reply that has not finished.
        QNetworkReply *reply = Session::send(&net, Session::Verb::Get, request);
        Session::wait(reply);
        return Session::take(reply);
    }

private slots:
    // settingsDir is a member, so the directory handed to isolate() stays in place until the last
    // test has run.
    void initTestCase() { isolate(settingsDir.path()); }
    // Qt Test calls init() before every data row as well, so a token or a short time-out set for
    // one row goes through reset() before the next.
    void init() { reset(); }

    void apiBaseKeepsAllButOneTrailingSlash_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QString>("base");
        QTest::newRow("no slash") << QByteArray("https://svc.example/x") << "https://svc.example/x";
        QTest::newRow("one slash goes") << QByteArray("https://svc.example/x/") << "https://svc.example/x";
        QTest::newRow("two slashes keep one") << QByteArray("https://svc.example//") << "https://svc.example/";
    }
    void apiBaseKeepsAllButOneTrailingSlash()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QString, base);
        qputenv("ZENTORIA_API", environment);
        QCOMPARE(Session::apiBase(), base);
        // The expected URL is the base and the path simply joined, so apiReq() may neither add a
        // slash nor drop one.
        QCOMPARE(Session::apiReq(QStringLiteral("/api/me")).url(), QUrl(base + QStringLiteral("/api/me")));
    }

    void apiBaseDefaultsToTheBuildSetting()
    {
        qunsetenv("ZENTORIA_API");
        const QString base = Session::apiBase();
        // Only the form of the default is checked, as its text depends on how the program was
        // built. It has to meet the same rule as a base from the environment: no slash at the end.
        QVERIFY(base.startsWith(QStringLiteral("https://")));
        QVERIFY(!base.endsWith(QLatin1Char('/')));
    }

    // Qt's HTTP layer merges a doubled slash before the request leaves (Qt 6.4), so the doubled
    // slash that a base ending in "//" leaves is checked on the URL the request was made for.
    void slashRulesHoldOnTheWire_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("requested");
        QTest::newRow("without slash") << ""
                                       << "/api/me";
        QTest::newRow("with slash") << "/"
                                    << "/api/me";
        QTest::newRow("with two slashes") << "//"
                                          << "//api/me";
    }
    void slashRulesHoldOnTheWire()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, requested);
        FakeService fake;
        QVERIFY(fake.listen());
        // The address is taken from the fake once it listens, and set before apiReq() builds the
        // URL from it.
        qputenv("ZENTORIA_API", (fake.baseUrl() + suffix).toUtf8());
        QNetworkAccessManager net;
        QNetworkReply *reply = Session::send(&net, Session::Verb::Get, Session::apiReq(QStringLiteral("/api/me")));
        Session::wait(reply);
        // The URL is read before take(), after which the test no longer touches the reply.
        QCOMPARE(reply->url().path(), requested);
        QVERIFY(Session::take(reply).ok);
        QCOMPARE(fake.requests.size(), 1);
        if (!requested.startsWith(QStringLiteral("//")))
            QCOMPARE(fake.requests[0].path, requested);
    }

    void authorizationHeaderFollowsTheToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("value");
        // One character, U+00E9, becomes the two UTF-8 bytes C3 A9; a Latin-1 conversion would
        // send the single byte E9 and fail here. The hex escape \xa9 ends before the n, which is
        // not a hex digit.
        QTest::newRow("token held") << "t0k\u00e9n" << true << QByteArray("Bearer t0k\xc3\xa9n");
        QTest::newRow("no token: no header at all") << "" << false << QByteArray();
    }
    void authorizationHeaderFollowsTheToken()
    {
        QFETCH(QString, token);
        QFETCH(bool, present);
        QFETCH(QByteArray, value);
        FakeService fake;
        QVERIFY(fake.listen());
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        Session::token = token;
        QCOMPARE(Session::bearer(), value);
        QNetworkAccessManager net;
        roundTrip(net, Session::apiReq(QStringLiteral("/api/documents?app=sheets")));
        QCOMPARE(fake.requests.size(), 1);
        // The value alone could not show that the header is absent, because a null QByteArray
        // compares equal to an empty one; hasHeader() tells the two apart.
        QCOMPARE(fake.requests[0].hasHeader("Authorization"), present);
        QCOMPARE(fake.requests[0].header("Authorization"), value);
    }

    void credentialsOnlyTravelEncryptedOrToThisComputer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://svc.example/api/me" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8765/api/me" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8765/api/me" << true;
        QTest::newRow("http to localhost") << "http://localhost:8765/api/me" << true;
        QTest::newRow("http to a remote host") << "http://svc.example/api/me" << false;
        // A private network address counts as remote: the exception for plain http covers loopback
        // only.
        QTest::newRow("http to a LAN address") << "http://192.168.1.20/api/me" << false;
        // A loopback host does not help a scheme other than http or https.
        QTest::newRow("another scheme") << "ftp://127.0.0.1/api/me" << false;
        // A relative URL has neither scheme nor host, so there is nothing that could make it
        // acceptable.
        QTest::newRow("no scheme") << "/api/me" << false;
    }
    void credentialsOnlyTravelEncryptedOrToThisComputer()
    {
        QFETCH(QString, url);
        QFETCH(bool, safe);
        // isSafeUrl() judges the URL by itself and no request is made, so the hosts in the rows
        // need not exist.
        QCOMPARE(Session::isSafeUrl(QUrl(url)), safe);
    }

    void plainHttpToAnotherHostIsNeverSent()
    {
        QHostAddress outside;
        const auto addresses = QNetworkInterface::allAddresses();
        // Takes the last IPv4 address that is not loopback. IPv4 is required because the fake
        // listens on AnyIPv4 and the URL below is put together without the brackets an IPv6 host
        // needs.
        for (const QHostAddress &address : addresses)
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                outside = address;
        if (outside.isNull())
            QSKIP("this machine has no address outside loopback");
        FakeService fake;
        // Listening on all IPv4 interfaces makes the fake reachable at the outside address; on
        // loopback alone, a request that Session let through would fail as well and the test would
        // prove nothing.
        QVERIFY(fake.listen(QHostAddress::AnyIPv4));
        const QUrl url(QStringLiteral("http://%1:%2/api/me").arg(outside.toString()).arg(fake.port()));

        // The address itself is reachable: a request that does not go through Session arrives.
        QNetworkAccessManager net;
        QNetworkReply *direct = net.get(QNetworkRequest(url));
        // This one request is the baseline: the count must still be 1 at the end, after Session
        // has been asked for the same URL.
        QTRY_COMPARE(fake.requests.size(), 1);
        direct->deleteLater();

        Session::token = QStringLiteral("secret");
        QNetworkReply *reply = Session::send(&net, Session::Verb::Get, Session::authReq(url));
        // A refused request still gives a reply object, and its finished signal comes later from
        // the event loop. The spy has to be attached before that, or wait() would miss the signal.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        const Session::Reply result = Session::take(reply);
        QVERIFY(!result.ok);
        QVERIFY(result.json.isEmpty());
        QCOMPARE(fake.requests.size(), 1);
    }

    void redirectsAreFollowedOnlyToSafeAddresses_data()
    {
        QTest::addColumn<bool>("toLoopback");
        QTest::newRow("to loopback: followed") << true;
        QTest::newRow("to plain http on another address: refused") << false;
    }
    void redirectsAreFollowedOnlyToSafeAddresses()
    {
        QFETCH(bool, toLoopback);
        QHostAddress outside;
        for (const QHostAddress &address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                outside = address;
        // Only the refused row needs the outside address, so the loopback row still runs on a
        // machine without one.
        if (!toLoopback && outside.isNull())
            QSKIP("this machine has no address outside loopback");
        FakeService fake;
        QVERIFY(fake.listen(QHostAddress::AnyIPv4));
        // The target is this same service, reachable on either address.
        const QByteArray target = toLoopback
            ? fake.baseUrl().toUtf8() + "/api/moved"
            : QStringLiteral("http://%1:%2/api/moved").arg(outside.toString()).arg(fake.port()).toUtf8();
        // The answer depends on the path alone: /api/moved gets the JSON object and any other path
        // a 302 to target, so a followed redirect ends after one hop.
        fake.respond = [target](const FakeRequest &request) {
            if (request.path == QLatin1String("/api/moved"))
                return json({{QStringLiteral("here"), true}});
            return FakeResponse{302, "{}", false, target, {}};
        };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        Session::token = QStringLiteral("secret");
        QNetworkAccessManager net;
        // The first request goes to loopback in both rows and is allowed; only the target of the
        // redirect differs.
        const Session::Reply result = roundTrip(net, Session::apiReq(QStringLiteral("/api/me")));
        QCOMPARE(result.ok, toLoopback);
        // When the redirect is refused, "here" is missing from the reply and toBool() gives false,
        // so one comparison serves both rows.
        QCOMPARE(result.json.value(QStringLiteral("here")).toBool(), toLoopback);
        // Two requests when followed, /api/me and then /api/moved; one when refused, so the second
        // address was never contacted.
        QCOMPARE(fake.requests.size(), toLoopback ? 2 : 1);
    }

    void bodiesThatAreNotObjectsReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>");
        // The object inside the array must not be picked out: only an object at the top level
        // counts.
        QTest::newRow("an array") << QByteArray("[{\"token\":\"x\"}]");
        QTest::newRow("a string") << QByteArray("\"token\"");
        QTest::newRow("empty") << QByteArray();
    }
    void bodiesThatAreNotObjectsReadAsEmpty()
    {
        QFETCH(QByteArray, body);
        FakeService fake;
        QVERIFY(fake.listen());
        fake.respond = [body](const FakeRequest &) { return FakeResponse{200, body, false, {}, {}}; };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        QNetworkAccessManager net;
        const Session::Reply result = roundTrip(net, Session::apiReq(QStringLiteral("/api/me")));
        // ok speaks for the HTTP exchange, not for the body. A caller may get ok together with an
        // empty object and has to check for the keys it needs.
        QVERIFY(result.ok);
        QCOMPARE(result.json, QJsonObject());
    }

    void httpErrorsStillCarryTheirBody()
    {
        FakeService fake;
        QVERIFY(fake.listen());
        fake.respond = [](const FakeRequest &) {
            return json({{QStringLiteral("detail"), QStringLiteral("No such document.")}}, 404);
        };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        QNetworkAccessManager net;
        const Session::Reply result = roundTrip(net, Session::apiReq(QStringLiteral("/api/documents/x")));
        // A 404 clears ok, yet the body is parsed as usual, which lets a caller show the service's
        // own "detail" text.
        QVERIFY(!result.ok);
        QCOMPARE(result.json.value(QStringLiteral("detail")).toString(), QStringLiteral("No such document."));
    }

    void jsonBodiesAreLabelledAndSerialisedAsAsked_data()
    {
        QTest::addColumn<int>("format");
        // The format travels as int, a type QVariant already knows, and is cast back where it is
        // used.
        QTest::newRow("indented") << int(QJsonDocument::Indented);
        QTest::newRow("compact") << int(QJsonDocument::Compact);
    }
    void jsonBodiesAreLabelledAndSerialisedAsAsked()
    {
        QFETCH(int, format);
        FakeService fake;
        QVERIFY(fake.listen());
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        const QJsonObject body{{QStringLiteral("file_id"), QStringLiteral("f1")}};
        QNetworkAccessManager net;
        QNetworkReply *reply = Session::sendJson(&net, Session::Verb::Put, Session::apiReq(QStringLiteral("/api/x")),
                                                 body, QJsonDocument::JsonFormat(format));
        Session::wait(reply);
        Session::take(reply);
        QCOMPARE(fake.requests.size(), 1);
        QCOMPARE(fake.requests[0].method, QByteArray("PUT"));
        QCOMPARE(fake.requests[0].header("Content-Type"), QByteArray("application/json"));
        // The bytes are compared, not the parsed objects, because both formats parse to the same
        // object; Compact gives {"file_id":"f1"}, Indented adds line breaks and spaces.
        QCOMPARE(fake.requests[0].body, QJsonDocument(body).toJson(QJsonDocument::JsonFormat(format)));
    }

    // The time-out counts silence: a large save or open on a slow link takes as long as it needs.
    void aTransferThatKeepsMovingIsNeverCut_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("a body crawling up") << true;
        QTest::newRow("an answer trickling down") << false;
    }
    void aTransferThatKeepsMovingIsNeverCut()
    {
        QFETCH(bool, upload);
        FakeService fake;
        // 48 MiB read at 256 KiB every 20 ms: about four seconds.
        const QByteArray body = upload ? QByteArray(48 * 1024 * 1024, 'x') : QByteArray();
        // 48 MiB in steps of 256 KiB is 192 reads, and 192 times 20 ms is 3.84 s. Each pause is
        // far below the 2000 ms time-out while the whole transfer is well above it.
        if (upload)
            fake.readPace = 256 * 1024;
        // The padding gives the answer about a thousand characters, enough to be cut into pieces
        // that arrive one after another.
        const QJsonObject answer{{QStringLiteral("id"), QStringLiteral("d1")},
                                 {QStringLiteral("pad"), QString(1000, QLatin1Char('y'))}};
        fake.respond = [&](const FakeRequest &) {
            FakeResponse response = json(answer);
            if (!upload)
                response.trickleMs = 350; // ten pieces: three and a half seconds
            return response;
        };
        QVERIFY(fake.listen());
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        // Long enough that a machine busy with other work does not make a pause look like silence.
        Session::timeoutMs = 2000;
        QNetworkAccessManager net;
        QElapsedTimer took;
        took.start();
        QNetworkReply *reply = Session::send(&net, upload ? Session::Verb::Put : Session::Verb::Get,
                                             Session::apiReq(QStringLiteral("/api/documents/d1")), body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The 30 s only bound the test; the default of QSignalSpy, 5 s, would leave little room
        // above a transfer of about four seconds.
        QVERIFY(finished.wait(30000));
        const Session::Reply result = Session::take(reply);
        // At least 3000 ms must have passed, 2000 * 3 / 2. A limit on the total time would have
        // cut the transfer at 2000 ms, so a quicker run could not tell the two kinds of time-out
        // apart.
        QVERIFY2(took.elapsed() > Session::timeoutMs * 3 / 2, "the transfer was too quick to show anything");
        QVERIFY(result.ok);
        QCOMPARE(result.json, answer);
        QCOMPARE(fake.requests.size(), 1);
        // All 50331648 bytes arrived in the upload row; in the other row both sizes are 0.
        QCOMPARE(fake.requests[0].body.size(), body.size());
    }

    void aServiceThatNeverAnswersTimesOutLikeAnUnreachableOne_data()
    {
        // The time-out must work on both paths: inside Session::wait(), and when the caller merely
        // lets the event loop run.
        QTest::addColumn<bool>("blocking");
        QTest::newRow("blocking wait") << true;
        QTest::newRow("asynchronous reply") << false;
    }
    void aServiceThatNeverAnswersTimesOutLikeAnUnreachableOne()
    {
        QFETCH(bool, blocking);
        FakeService fake;
        QVERIFY(fake.listen());
        // The third field, false in the other handlers here, makes the fake hold its answer back,
        // so the 200 never reaches the client.
        fake.respond = [](const FakeRequest &) { return FakeResponse{200, {}, true, {}, {}}; };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        Session::timeoutMs = 200;
        QNetworkAccessManager net;
        QNetworkReply *reply = Session::send(&net, Session::Verb::Get, Session::apiReq(QStringLiteral("/api/me")));
        if (blocking) {
            Session::wait(reply);
        } else {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            // The wait allows 5000 ms against a time-out of 200 ms, so the reply has to finish by
            // itself, without help from the test.
            QVERIFY(finished.wait(5000));
        }
        const Session::Reply result = Session::take(reply);
        // The request did arrive, which shows that the failure comes from the silence and not from
        // a connection that could not be made.
        QCOMPARE(fake.requests.size(), 1);
        QVERIFY(!result.ok);
        QVERIFY(result.json.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it;
// without that the link fails.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
