// What the server keeps: data and sessions survive a restart, every acknowledged save survives
// a hard kill in the middle of a stream of saves, and no secret is stored in clear.
#include "apiclient.h"
#include "directsql.h"
#include "serverprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

// Runs a real server process for each test and talks to it over HTTP, then stops, kills or doubles
// that process and looks at what its database kept. Qt Test calls init() before each test slot, so
// a test begins with a running server, Ann's account and the token of a new sign-in. The tests
// share nothing but server and token, which init() replaces. After a start or restart the address
// is read from baseUrl() again, while the old token stays in use on purpose.
class TestServerDurability : public QObject {
    Q_OBJECT

private slots:
    void init();
    void dataSurvivesRestart();
    void acknowledgedSavesSurviveAKill();
    void secretsAreNotStoredInClear();
    void databaseOfTheFirstVersionGainsRevisions();
    void twoServersOnOneDatabaseAgree();

private:
    // Gives SQLite's own verdict, "ok" for a sound file. The result is empty if the file can't be
    // opened or the query fails, so comparing with "ok" fails then too.
    QString integrityCheck() const;
    // Runs statements on the stopped server's database file.
    bool runSql(const QStringList &statements) const;

    std::unique_ptr<ServerProcess> server;
    // Ann's bearer token from init(). Tests keep using it after a restart to show that the session
    // itself was stored.
    QString token;
};

void TestServerDurability::init()
{
    SKIP_WITHOUT_TEST_DATABASE();
    // The new object is built before the assignment destroys the previous test's server, so the
    // two exist together for a moment.
    server = std::make_unique<ServerProcess>();
    // A failed check in init() makes Qt Test leave out the test that would follow, so no test runs
    // against a server that didn't start.
    QVERIFY2(server->start(), qPrintable(server->errorString()));
    QVERIFY(server->addUser(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"),
                            QStringLiteral("Ann Lee")));
    token = server->login(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
    QVERIFY(!token.isEmpty());
}

QString TestServerDurability::integrityCheck() const
{
    QString result;
    {
        // The connection and the query live in an inner scope because removeDatabase() needs them
        // gone first; otherwise Qt warns that the connection is still in use. Removing it frees
        // the name "check" for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(server->databasePath());
        if (db.open()) {
            QSqlQuery q(db);
            // Only the first row is read. A damaged file yields problem descriptions in place of
            // "ok", and the first is enough to fail the comparison and show in its message.
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

bool TestServerDurability::runSql(const QStringList &statements) const
{
    return runSqlOn(server->database(), statements);
}

void TestServerDurability::dataSurvivesRestart()
{
    ApiClient client(server->baseUrl(), token);
    const QJsonObject content{
        {QStringLiteral("sheets"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Kept")}}}}};
    const QString doc = client
                            .post(QStringLiteral("/api/documents"),
                                  {{QStringLiteral("app"), QStringLiteral("sheets")},
                                   {QStringLiteral("title"), QStringLiteral("Kept")},
                                   {QStringLiteral("content"), content}})
                            .json.value(QLatin1String("id"))
                            .toString();
    // Filing the document in the drive is a second, separate write, so the restart has to preserve
    // both the document and its drive entry.
    QCOMPARE(client
                 .post(QStringLiteral("/api/drive/save"),
                       {{QStringLiteral("doc_id"), doc}, {QStringLiteral("title"), QStringLiteral("Kept file")}})
                 .status,
             201);

    QVERIFY2(server->restart(), qPrintable(server->errorString()));
    // The client holds its own copy of the address and must be given the restarted server's; its
    // token is left as it was.
    client.setBaseUrl(server->baseUrl());

    // The token from before the restart still signs in.
    const ApiReply opened = client.get(QStringLiteral("/api/documents/") + doc);
    QCOMPARE(opened.status, 200);
    QCOMPARE(opened.json.value(QLatin1String("content")).toObject(), content);
    const QJsonArray files =
        client.get(QStringLiteral("/api/drive/files?app=sheets")).json.value(QLatin1String("files")).toArray();
    // The size is checked first because QCOMPARE leaves the test on a mismatch, so files[0] below
    // is never read from an empty list.
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0][QLatin1String("title")].toString(), QStringLiteral("Kept file"));
    QVERIFY(!server->login(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")).isEmpty());
}

void TestServerDurability::acknowledgedSavesSurviveAKill()
{
    // Four lanes overwrite their own document again and again; a fifth creates documents.
    // Each lane keeps one request in flight, so the kill lands while others are mid-way.
    struct Lane {
        QString docId; // empty for the creating lane
        // Number of the latest save sent. Numbering starts at 1, so 0 in either counter means none
        // yet.
        int sent = 0;
        // Number of the latest save that was acknowledged, not a count: if save 3 were refused and
        // save 4 accepted, this would be 4.
        int acknowledged = 0;
        QHash<QString, int> created; // id -> n, for the creating lane
    };
    // Qt runs up to six HTTP/1.1 requests to one host in parallel, so five lanes can all be in
    // flight at once. With more than six, some would wait in Qt's queue and the kill would not
    // catch them on the server.
    const int kLanes = 5;
    // Counted over all lanes together, about 16 saves each if they advance evenly.
    const int kAcknowledgedBeforeKill = 80;

    ApiClient setup(server->baseUrl(), token);
    QList<Lane> lanes(kLanes);
    // Stops one short of kLanes: lane 4 keeps its empty docId, and that is what marks it as the
    // creating lane everywhere below.
    for (int i = 0; i < kLanes - 1; ++i) {
        lanes[i].docId = setup
                             .post(QStringLiteral("/api/documents"),
                                   {{QStringLiteral("app"), QStringLiteral("sheets")},
                                    {QStringLiteral("title"), QStringLiteral("lane")},
                                    {QStringLiteral("content"), QJsonObject()}})
                             .json.value(QLatin1String("id"))
                             .toString();
        QVERIFY(!lanes[i].docId.isEmpty());
    }

    QNetworkAccessManager net;
    const QString base = server->baseUrl();
    int acknowledged = 0;
    int inFlight = 0;
    bool killed = false;
    // A std::function because the lambda calls itself by name from the reply handler. It captures
    // the locals by reference, so they have to outlive the replies; the wait for inFlight to reach
    // 0 sees to that.
    std::function<void(int)> sendNext = [&](int i) {
        Lane &lane = lanes[i];
        const int n = ++lane.sent;
        QJsonObject body{{QStringLiteral("title"), QStringLiteral("save %1").arg(n)},
                         {QStringLiteral("content"),
                          QJsonObject{{QStringLiteral("lane"), i}, {QStringLiteral("n"), n}}}};
        QNetworkRequest request(QUrl(base
                                     + (lane.docId.isEmpty() ? QStringLiteral("/api/documents")
                                                             : QStringLiteral("/api/documents/") + lane.docId)));
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply;
        if (lane.docId.isEmpty()) {
            body.insert(QStringLiteral("app"), QStringLiteral("sheets"));
            reply = net.post(request, QJsonDocument(body).toJson());
        } else {
            reply = net.put(request, QJsonDocument(body).toJson());
        }
        ++inFlight;
        // reply, i and n are captured by value because they end with this call of sendNext, long
        // before the reply finishes. n ties the answer to the save it belongs to.
        QObject::connect(reply, &QNetworkReply::finished, this, [&, reply, i, n] {
            --inFlight;
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A request cut off before any answer has no status attribute, which reads as 0 and so
            // doesn't count as acknowledged.
            if (status == 200 || status == 201) {
                lanes[i].acknowledged = n;
                if (lanes[i].docId.isEmpty())
                    lanes[i].created.insert(
                        QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("id")).toString(), n);
                // The count comes before the test of killed, so an acknowledgement that is
                // delivered after the kill is still recorded and must be found later. The flag is
                // set before kill(), so a reply handled meanwhile would neither kill again nor
                // send another save.
                if (++acknowledged >= kAcknowledgedBeforeKill && !killed) {
                    killed = true;
                    server->kill();
                }
            }
            // Before the kill a lane goes on even after a refused save. After it nothing new is
            // sent, so inFlight can only fall.
            if (!killed)
                sendNext(i);
        });
    };
    for (int i = 0; i < kLanes; ++i)
        sendNext(i);
    // Requests broken off by the kill finish with an error and are counted down as well. The
    // lanes' numbers are final only once none is left in flight.
    QTRY_VERIFY_WITH_TIMEOUT(killed && inFlight == 0, 60000);

    // Checked before the next start, so the result speaks for the file as the kill left it and not
    // for anything the server does when it starts.
    if (!ServerProcess::onPostgres())
        QCOMPARE(integrityCheck(), QStringLiteral("ok"));
    QVERIFY2(server->start(), qPrintable(server->errorString()));
    ApiClient client(server->baseUrl(), token);
    for (int i = 0; i < kLanes; ++i) {
        const Lane &lane = lanes[i];
        if (lane.docId.isEmpty()) {
            QVERIFY(!lane.created.isEmpty());
            for (auto it = lane.created.cbegin(); it != lane.created.cend(); ++it) {
                const ApiReply kept = client.get(QStringLiteral("/api/documents/") + it.key());
                // Saves count from 1 and a reply without n reads as 0, so a missing document fails
                // here even though the status isn't compared.
                QCOMPARE(kept.json.value(QLatin1String("content"))[QLatin1String("n")].toInt(), it.value());
            }
            continue;
        }
        // A save the server committed but could not acknowledge may be there too; an
        // acknowledged one must be, and title and content always come from the same save.
        const ApiReply kept = client.get(QStringLiteral("/api/documents/") + lane.docId);
        const int n = kept.json.value(QLatin1String("content"))[QLatin1String("n")].toInt();
        // With save 16 acknowledged and save 17 sent, 16 and 17 both pass. 15 would mean a lost
        // acknowledged save, and 18 one that was never sent.
        QVERIFY2(n >= lane.acknowledged && n <= lane.sent,
                 qPrintable(QStringLiteral("lane %1 holds save %2; acknowledged %3, sent %4")
                                .arg(i)
                                .arg(n)
                                .arg(lane.acknowledged)
                                .arg(lane.sent)));
        QCOMPARE(kept.json.value(QLatin1String("title")).toString(), QStringLiteral("save %1").arg(n));
    }
}

void TestServerDurability::secretsAreNotStoredInClear()
{
    if (ServerProcess::onPostgres())
        QSKIP("PostgreSQL's files are its own; this reads the SQLite file");
    server->stop();
    QByteArray stored;
    // SQLite can hold recent pages in the -wal file beside the database. A clean close usually
    // removes that file, so one that can't be opened is passed over.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile file(server->databasePath() + suffix);
        if (file.open(QIODevice::ReadOnly))
            stored += file.readAll();
    }
    // Shows that the search works: the address is expected in plain text. Without this, the checks
    // below would also pass on an empty or unread file.
    QVERIFY(stored.contains("ann@example.com"));
    QVERIFY(!stored.contains("correct horse"));
    QVERIFY(!stored.contains(token.toLatin1()));
    // Looks for the bytes that the token's hex digits spell, which the text search above would
    // miss if the token were stored in binary form.
    QVERIFY(!stored.contains(QByteArray::fromHex(token.toLatin1())));
}

void TestServerDurability::twoServersOnOneDatabaseAgree()
{
    // As behind a load balancer: each request may reach either server.
    ServerProcess other;
    other.shareDatabaseWith(*server);
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    ApiClient first(server->baseUrl(), token);
    ApiClient second(other.baseUrl(), token); // a sign-in on one holds on the other
    // The content is the same each time; the title alone tells which save a server returns.
    const auto body = [](const QString &title) {
        return QJsonObject{{QStringLiteral("title"), title},
                           {QStringLiteral("content"), QJsonObject{{QStringLiteral("sheets"), QJsonArray()}}}};
    };
    QJsonObject made = body(QStringLiteral("v0"));
    made.insert(QStringLiteral("app"), QStringLiteral("sheets"));
    const ApiReply created = second.post(QStringLiteral("/api/documents"), made);
    QCOMPARE(created.status, 201);
    const QString path = QStringLiteral("/api/documents/") + created.json.value(QLatin1String("id")).toString();

    // Saves alternate between the servers, each conditional on the revision the other gave.
    QByteArray tag = first.get(path).header("ETag");
    for (int n = 1; n <= 6; ++n) {
        // Odd saves go through first and are read back through second, even ones the other way
        // round. Save 1 goes to first, and save 2 then goes to second with the tag that first
        // returned.
        ApiClient &via = n % 2 ? first : second;
        const ApiReply saved = via.send("PUT", path, QJsonDocument(body(QStringLiteral("v%1").arg(n))).toJson(),
                                        {{"If-Match", tag}});
        QCOMPARE(saved.status, 200);
        // Each save needs the tag of the one before it; keeping the old tag would get the next
        // save refused with 412.
        tag = saved.header("ETag");
        const ApiReply read = (n % 2 ? second : first).get(path);
        QCOMPARE(read.json.value(QLatin1String("title")).toString(), QStringLiteral("v%1").arg(n));
        QCOMPARE(read.header("ETag"), tag);
    }

    // The same revision saved through both at once: exactly one of them is stored.
    QNetworkAccessManager net;
    // Sent through a plain network manager because ApiClient hands back a finished reply, which
    // would put one save after the other instead of overlapping them.
    QList<QNetworkReply *> replies;
    for (const ServerProcess *via : {server.get(), &other}) {
        QNetworkRequest request(QUrl(via->baseUrl() + path));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("If-Match", tag);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Each save is titled with the address of the server it went through, so the title kept
        // afterwards names the winner.
        replies << net.put(request, QJsonDocument(body(via->baseUrl())).toJson());
    }
    QList<int> statuses;
    for (QNetworkReply *reply : replies) {
        // The second reply may finish while the first is being waited for. A spy set up after that
        // would never see the signal and would time out.
        if (!reply->isFinished())
            QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(30000));
        statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
    }
    // Either server may win, so the statuses are sorted before they are compared.
    std::sort(statuses.begin(), statuses.end());
    QCOMPARE(statuses, (QList<int>{200, 412}));
    const QString kept = first.get(path).json.value(QLatin1String("title")).toString();
    QVERIFY(kept == server->baseUrl() || kept == other.baseUrl());
    QCOMPARE(second.get(path).json.value(QLatin1String("title")).toString(), kept);

    // Failed sign-ins through one count on the other.
    const QJsonObject wrong{{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                            {QStringLiteral("password"), QStringLiteral("not the password")}};
    ApiClient anonymousFirst(server->baseUrl());
    ApiClient anonymousSecond(other.baseUrl());
    int refusedAtOnce = 0;
    // Attempts 0 to 4 fail with 401, three through the first server and two through the second,
    // and attempt 5 gets 429, giving 6. If each server counted alone, the first refusal would come
    // at attempt 10 and give 11, still within the twelve tries.
    for (int attempt = 0; attempt < 12 && refusedAtOnce == 0; ++attempt) {
        const int status = (attempt % 2 ? anonymousSecond : anonymousFirst)
                               .post(QStringLiteral("/api/auth/native-login"), wrong)
                               .status;
        QVERIFY(status == 401 || status == 429);
        refusedAtOnce = status == 429 ? attempt + 1 : 0;
    }
    QCOMPARE(refusedAtOnce, 6); // the allowance of five, spent across both servers
}

// Runs on a QCoreApplication, which gives the network code an event loop without needing a
// display. The moc file is included below because a Q_OBJECT class defined in a .cpp file is
// visible only there.
QTEST_GUILESS_MAIN(TestServerDurability)
#include "tst_serverdurability.moc"

void TestServerDurability::databaseOfTheFirstVersionGainsRevisions()
{
    ApiClient client(server->baseUrl(), token);
    const QJsonObject content{{QStringLiteral("sheets"), QJsonArray()}};
    const QString path = QStringLiteral("/api/documents/")
        + client
              .post(QStringLiteral("/api/documents"),
                    {{QStringLiteral("app"), QStringLiteral("sheets")},
                     {QStringLiteral("title"), QStringLiteral("Old")},
                     {QStringLiteral("content"), content}})
              .json.value(QLatin1String("id"))
              .toString();
    // The document and the session are made by the current server first; it is then stopped so
    // that the schema can be taken back without a running server using the tables.
    server->stop();
    // The database as the first version of the server left it: no revisions, no sign-in records,
    // no device tokens, sessions without an expiry of their own.
    QVERIFY(runSql({QStringLiteral("ALTER TABLE documents DROP COLUMN revision"),
                    QStringLiteral("DROP TABLE sign_in_failures"), QStringLiteral("DROP TABLE devices"),
                    QStringLiteral("ALTER TABLE sessions DROP COLUMN expires_at"),
                    ServerProcess::onPostgres() ? QStringLiteral("UPDATE vadide_schema SET version = 1")
                                                : QStringLiteral("PRAGMA user_version=1")}));
    QVERIFY2(server->restart(), qPrintable(server->errorString()));
    client.setBaseUrl(server->baseUrl());

    const ApiReply opened = client.get(path);
    QCOMPARE(opened.status, 200);
    QCOMPARE(opened.json.value(QLatin1String("content")).toObject(), content);
    const QByteArray tag = opened.header("ETag");
    // The document was stored before its revision column was dropped, so a tag here shows that the
    // upgrade gave existing rows a revision too.
    QVERIFY(!tag.isEmpty());
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Old")},
                                                      {QStringLiteral("content"), content}})
                                .toJson();
    // The same body and tag are sent twice. The first save is accepted and moves the revision on
    // although nothing in the document changed, so the second holds an outdated tag and gets 412.
    QCOMPARE(client.send("PUT", path, body, {{"If-Match", tag}}).status, 200);
    QCOMPARE(client.send("PUT", path, body, {{"If-Match", tag}}).status, 412);
    // The session from before lasts as long as sessions did then.
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
    // Signs in anew after sign_in_failures and devices were dropped, so the upgraded database is
    // tried with a new session as well as the old one.
    QVERIFY(!server->login(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")).isEmpty());
    if (!ServerProcess::onPostgres())
        QCOMPARE(integrityCheck(), QStringLiteral("ok"));
}
