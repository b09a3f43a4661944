// Storage faults said plainly: a file that is not this server's database, or is damaged, stops
// the start with a message that says so; a storage error during a request is a 500 with a
// detail and a log line, never a wrong-password answer; a database file, or its -wal or -shm,
// deleted or replaced while the server runs is noticed, writes are refused rather than
// acknowledged and lost, and what the log held is kept; a database the server may not write is
// refused at start; a
// lock another program holds makes the requests that need it a 503 after the lock time-out, and
// holds up no other request meanwhile.
#include "apiclient.h"
#include "directsql.h"
#include "serverprocess.h"

#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("correct horse");

// Overwrites length bytes at offset with 0xFF.
bool damage(const QString &path, qint64 offset, int length)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(QByteArray(length, '\xff')) == length;
}

} // namespace

class TestServerStorageFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_DATABASE(); }
    void startRefusesADatabaseNotItsOwnOrDamaged_data();
    void startRefusesADatabaseNotItsOwnOrDamaged();
    void storageErrorIsA500NeverAWrongPassword_data();
    void storageErrorIsA500NeverAWrongPassword();
    void writesAreRefusedOnceAFileIsGone_data();
    void writesAreRefusedOnceAFileIsGone();
    void aDatabaseAwayIsA500UntilItReturns();
    void aHeldLockHoldsUpNoOtherRequest();
};

void TestServerStorageFaults::startRefusesADatabaseNotItsOwnOrDamaged_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("another program's database") << "foreign"
                                                << "database of another program";
    // PostgreSQL keeps its own files; only an SQLite file can be garbage or damaged by hand.
    if (ServerProcess::onPostgres()) {
        QTest::newRow("a database that takes only reads") << "read-only database"
                                                          << "cannot write to";
        return;
    }
    QTest::newRow("a file it may only read") << "read-only file"
                                             << "must be able to write";
    QTest::newRow("a folder it may not make files in") << "read-only folder"
                                                       << "must be able to write";
    QTest::newRow("text, not a database") << "garbage"
                                          << "is not an SQLite database";
    QTest::newRow("a damaged table") << "damaged"
                                     << "is damaged";
}

void TestServerStorageFaults::startRefusesADatabaseNotItsOwnOrDamaged()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    ServerProcess server;
    const QString path = server.databasePath();
    if (fault == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("These are the minutes of the meeting, not a database.\n").repeated(100));
    } else if (fault == QLatin1String("foreign")) {
        QVERIFY(runSqlOn(server.database(),
                         {QStringLiteral("CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT)")}));
    } else if (fault == QLatin1String("damaged")) {
        QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
        // The second page holds the accounts table: its page header made unreadable.
        QVERIFY(damage(path, 4096, 16));
    } else if (fault == QLatin1String("read-only database")) {
        QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
        QVERIFY(runSqlOn(server.database(),
                         {QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET"
                                         " default_transaction_read_only = on', current_database()); END $$")}));
    } else {
        QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
        QVERIFY2(server.runAsNobodyWhenRoot(), "running as root, and there is no user nobody to run the server as");
        // SQLite makes its -wal and -shm files beside the database, so the folder counts too.
        const bool fileOnly = fault == QLatin1String("read-only file");
        const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        const QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QFile::setPermissions(path, fileOnly ? read : read | write));
        QVERIFY(QFile::setPermissions(folder, fileOnly ? read | enter | write : read | enter));
    }
    // So that the temporary folder can be removed again.
    const auto restore = qScopeGuard([folder = QFileInfo(path).absolutePath()] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QVERIFY(!server.start());
    QVERIFY2(server.errorString().contains(message), qPrintable(server.errorString()));
}

void TestServerStorageFaults::storageErrorIsA500NeverAWrongPassword_data()
{
    QTest::addColumn<QStringList>("statements"); // run on the database before the server starts
    QTest::newRow("a damaged password record") << QStringList{"UPDATE accounts SET password_hash = 'x'"};
    QTest::newRow("a table gone") << QStringList{"DROP TABLE sign_in_failures"};
}

void TestServerStorageFaults::storageErrorIsA500NeverAWrongPassword()
{
    QFETCH(QStringList, statements);

    ServerProcess server;
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    QVERIFY(runSqlOn(server.database(), statements));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ApiClient client(server.baseUrl());
    const ApiReply reply = client.post(QStringLiteral("/api/auth/native-login"),
                                       {{QStringLiteral("email"), kEmail}, {QStringLiteral("password"), kPassword}});
    QCOMPARE(reply.status, 500);
    QVERIFY(!reply.json.value(QLatin1String("detail")).toString().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(server.serverLog().contains("storage") || server.serverLog().contains("damaged"), 10000);
}

void TestServerStorageFaults::writesAreRefusedOnceAFileIsGone_data()
{
    QTest::addColumn<QString>("suffix"); // of the file that goes: the database, its -wal or its -shm
    QTest::addColumn<bool>("replaced"); // false: deleted
    QTest::addColumn<bool>("writeAfter"); // false: nothing is asked until the kill
    QTest::newRow("the file deleted") << QString() << false << true;
    QTest::newRow("the file replaced by a copy") << QString() << true << true;
    QTest::newRow("its write-ahead log deleted") << "-wal" << false << true;
    QTest::newRow("its write-ahead log deleted, then a kill") << "-wal" << false << false;
    QTest::newRow("its shared-memory index deleted") << "-shm" << false << true;
}

void TestServerStorageFaults::writesAreRefusedOnceAFileIsGone()
{
    QFETCH(QString, suffix);
    QFETCH(bool, replaced);
    QFETCH(bool, writeAfter);
    if (ServerProcess::onPostgres())
        QSKIP("only an SQLite database is a file the server holds open");

    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    ApiClient client(server.baseUrl(), server.login(kEmail, kPassword));
    const QJsonObject document{{QStringLiteral("app"), QStringLiteral("sheets")},
                               {QStringLiteral("title"), QStringLiteral("Kept")},
                               {QStringLiteral("content"), QJsonObject()}};
    const ApiReply made = client.post(QStringLiteral("/api/documents"), document);
    QCOMPARE(made.status, 201);
    const QString path = QStringLiteral("/api/documents/") + made.json.value(QLatin1String("id")).toString();
    QCOMPARE(client
                 .put(path,
                      {{QStringLiteral("title"), QStringLiteral("Saved")}, {QStringLiteral("content"), QJsonObject()}})
                 .status,
             200);

    const QString file = server.databasePath() + suffix;
    if (replaced) {
        QVERIFY(QFile::copy(file, file + QStringLiteral(".copy")));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(file + QStringLiteral(".copy"), file));
    } else {
        QVERIFY(QFile::remove(file));
    }

    if (writeAfter) {
        const ApiReply created = client.post(QStringLiteral("/api/documents"), document);
        const ApiReply saved = client.put(path,
                                          {{QStringLiteral("title"), QStringLiteral("Lost")},
                                           {QStringLiteral("content"), QJsonObject()}});
        for (const ApiReply &write : {created, saved}) {
            QCOMPARE(write.status, 500);
            QVERIFY2(write.json.value(QLatin1String("detail")).toString().contains(QLatin1String("storage")),
                     write.body.constData());
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(server.serverLog().contains("deleted or replaced"), 10000);
    if (suffix.isEmpty())
        return; // the database itself is gone: nothing could keep what it held

    // Every acknowledged save is still there after a crash: what the log held went into the file.
    QTRY_VERIFY_WITH_TIMEOUT(server.serverLog().contains("was copied into"), 10000);
    server.kill();
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    client.setBaseUrl(server.baseUrl());
    const ApiReply kept = client.get(path);
    QCOMPARE(kept.status, 200);
    QCOMPARE(kept.json.value(QLatin1String("title")).toString(), QStringLiteral("Saved"));
}

void TestServerStorageFaults::aDatabaseAwayIsA500UntilItReturns()
{
    if (!ServerProcess::onPostgres())
        QSKIP("only PostgreSQL runs apart from the server, and can go away and come back");
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    ApiClient client(server.baseUrl(), server.login(kEmail, kPassword));
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);

    PostgresCluster &cluster = PostgresCluster::shared();
    QVERIFY2(cluster.stop(), qPrintable(cluster.unavailable()));
    const ApiReply away = client.get(QStringLiteral("/api/me"));
    const ApiReply signIn = ApiClient(server.baseUrl())
                                .post(QStringLiteral("/api/auth/native-login"),
                                      {{QStringLiteral("email"), kEmail}, {QStringLiteral("password"), kPassword}});
    QVERIFY2(cluster.start(), qPrintable(cluster.unavailable()));
    for (const ApiReply &reply : {away, signIn}) {
        QCOMPARE(reply.status, 500);
        QVERIFY2(!reply.json.value(QLatin1String("detail")).toString().isEmpty(), reply.body.constData());
    }
    // The same server, connected anew: the session and the account are all still there.
    QCOMPARE(client.get(QStringLiteral("/api/me")).status, 200);
    QVERIFY(!server.login(kEmail, kPassword).isEmpty());
    QVERIFY(!server.serverLog().contains(PostgresCluster::shared().password().toUtf8()));
}

void TestServerStorageFaults::aHeldLockHoldsUpNoOtherRequest()
{
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--lock-timeout"), QStringLiteral("4s"),
                           QStringLiteral("--database-connections"), QStringLiteral("4")}),
             qPrintable(server.errorString()));
    QVERIFY(server.addUser(kEmail, kPassword, QStringLiteral("Ann")));
    QVERIFY(server.addUser(QStringLiteral("bob@example.com"), kPassword, QStringLiteral("Bob")));
    const QString annToken = server.login(kEmail, kPassword);
    ApiClient bob(server.baseUrl(), server.login(QStringLiteral("bob@example.com"), kPassword));
    const QJsonObject document{{QStringLiteral("app"), QStringLiteral("sheets")},
                               {QStringLiteral("title"), QStringLiteral("Held")},
                               {QStringLiteral("content"), QJsonObject()}};
    const ApiReply made = ApiClient(server.baseUrl(), annToken).post(QStringLiteral("/api/documents"), document);
    QCOMPARE(made.status, 201);
    const QUrl annDocument(server.baseUrl() + QStringLiteral("/api/documents/")
                           + made.json.value(QLatin1String("id")).toString());

    // Another program holds Ann's account row, as a server stopped inside a save would; SQLite
    // has no row locks, so there it holds the database's write lock.
    DirectSql other(server.database());
    QVERIFY(other.run(ServerProcess::onPostgres()
                          ? QStringList{QStringLiteral("BEGIN"),
                                        QStringLiteral("SELECT 1 FROM accounts WHERE email_key = 'ann@example.com'"
                                                       " FOR UPDATE")}
                          : QStringList{QStringLiteral("BEGIN IMMEDIATE")}));

    // More of Ann's saves than there are workers, then what others ask meanwhile.
    QNetworkAccessManager annNet;
    std::vector<std::unique_ptr<QNetworkReply>> saves;
    for (int i = 0; i < 6; ++i) {
        QNetworkRequest request(annDocument);
        request.setRawHeader("Authorization", "Bearer " + annToken.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        saves.emplace_back(annNet.put(request, R"({"title":"Held","content":{"n":1}})"));
    }
    const auto anySaveAnswered = [&] {
        return std::any_of(saves.begin(), saves.end(), [](const auto &save) { return save->isFinished(); });
    };
    QCOMPARE(ApiClient(server.baseUrl()).get(QStringLiteral("/downloads/vadide.tar.gz")).status, 404); // no database
    QCOMPARE(bob.get(QStringLiteral("/api/me")).status, 200);
    QCOMPARE(bob.get(QStringLiteral("/api/documents?app=sheets")).status, 200);
    if (ServerProcess::onPostgres()) // only a row is held there: another account's writes go on
        QCOMPARE(bob.post(QStringLiteral("/api/documents"), document).status, 201);
    QVERIFY2(!anySaveAnswered(), "a save waiting for the lock was answered before the others");

    // A save that waited the lock time-out is told to come back, not left hanging; once the lock
    // is free, those still waiting go through.
    QTRY_VERIFY_WITH_TIMEOUT(anySaveAnswered(), 60000);
    const auto first = std::find_if(saves.begin(), saves.end(), [](const auto &save) { return save->isFinished(); });
    QCOMPARE((*first)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    QVERIFY((*first)->rawHeader("Retry-After").toInt() >= 1);
    QVERIFY(other.run({QStringLiteral("ROLLBACK")}));
    for (const auto &save : saves) {
        if (!save->isFinished())
            QVERIFY(QSignalSpy(save.get(), &QNetworkReply::finished).wait(60000));
        const int status = save->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QVERIFY2(status == 200 || status == 503, qPrintable(QString::number(status)));
    }
    ApiClient ann(server.baseUrl(), annToken);
    QCOMPARE(ann.put(annDocument.path(),
                     {{QStringLiteral("title"), QStringLiteral("Free")}, {QStringLiteral("content"), QJsonObject()}})
                 .status,
             200);
    QCOMPARE(ann.get(annDocument.path()).json.value(QLatin1String("title")).toString(), QStringLiteral("Free"));
}

QTEST_GUILESS_MAIN(TestServerStorageFaults)
#include "tst_serverstoragefaults.moc"
