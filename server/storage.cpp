// Opening the database (its start-up checks and its time-outs), its schema and the plumbing every
// storage call runs through: prepared statements, transactions and their retries, Busy for a lock
// held past the lock time-out, and the check that the SQLite files are still the ones opened
// (sqlitefiles.h) before a write is begun and before it is acknowledged.
// The calls themselves live beside this by concern: storageaccounts.cpp (accounts, sessions and
// sign-in records) and storagedocuments.cpp (documents and drive files).
#include "storage.h"

#include "dialect.h"
#include "sqlitefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <cstdio>

namespace {

// Each step brings a database from the version before it to its own; a new database takes them all.
QList<QStringList> migrations(const Dialect &d)
{
    return {
        {}, // 1: the tables as schema() makes them
        // 2: a document's revision, which every stored update changes (its ETag).
        {QStringLiteral("ALTER TABLE documents ADD COLUMN revision %1 NOT NULL DEFAULT %2")
             .arg(d.integer)
             .arg(Storage::kFirstRevision)},
        // 3: failed sign-ins per account and per client address, for the sign-in limits.
        {QStringLiteral("CREATE TABLE IF NOT EXISTS sign_in_failures ("
                        " subject TEXT PRIMARY KEY,"
                        " failures %1 NOT NULL,"
                        " last_failure %1 NOT NULL)%2")
             .arg(d.integer, d.keyedOnly)},
        // 4: failure counts keyed by a digest of the e-mail address, so that any length fits an
        // index, marked when they are an existing account's (the others are capped), and found by
        // age for the sweep; device tokens; sessions that carry the expiry they were issued with.
        {QStringLiteral("DELETE FROM sign_in_failures"),
         QStringLiteral("ALTER TABLE sign_in_failures ADD COLUMN of_account %1 NOT NULL DEFAULT 0").arg(d.integer),
         QStringLiteral("CREATE INDEX IF NOT EXISTS sign_in_failures_by_age ON sign_in_failures(of_account,"
                        " last_failure)"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS devices ("
                        " token_digest %1 PRIMARY KEY,"
                        " account_id %2 NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                        " issued_at %2 NOT NULL)%3")
             .arg(d.bytes, d.integer, d.keyedOnly),
         QStringLiteral("CREATE INDEX IF NOT EXISTS devices_by_account ON devices(account_id, issued_at)"),
         QStringLiteral("ALTER TABLE sessions ADD COLUMN expires_at %1").arg(d.integer)},
    };
}
const int kSchemaVersion = 4;
// Marks an SQLite file as this server's ("VADI"), so another program's database is not taken for
// one; on PostgreSQL, the vadide_schema table does that. Also the key of the lock under which
// PostgreSQL's tables are made, so two servers starting at once do not both make them.
const int kApplicationId = 0x56414449;
// Times a transaction is tried when PostgreSQL refuses it for a conflict or the connection is lost.
const int kAttempts = 5;
QStringList schema(const Dialect &d)
{
    QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts ("
                       " id %1,"
                       " email TEXT NOT NULL,"
                       " email_key TEXT NOT NULL UNIQUE,"
                       " name TEXT NOT NULL,"
                       " plan_label TEXT NOT NULL,"
                       " included %2 NOT NULL,"
                       " password_hash TEXT NOT NULL,"
                       " created_at TEXT NOT NULL)")
            .arg(d.rowId, d.integer),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sessions ("
                       " token_digest %1 PRIMARY KEY,"
                       " account_id %2 NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                       " created_at TEXT NOT NULL)%3")
            .arg(d.bytes, d.integer, d.keyedOnly),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id)"),
    };
    // Documents and drive files share one shape. seq orders a listing: each write takes one more
    // than the highest of its owner and app.
    for (const QLatin1String table : {QLatin1String("documents"), QLatin1String("files")}) {
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                     " id TEXT PRIMARY KEY,"
                                     " owner %2 NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                                     " app TEXT NOT NULL,"
                                     " title TEXT NOT NULL,"
                                     " content TEXT NOT NULL,"
                                     " updated_at TEXT NOT NULL,"
                                     " seq %2 NOT NULL)%3")
                          .arg(table, d.integer, d.keyedOnly)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_listing ON %1(owner, app, seq)").arg(table);
    }
    return statements;
}

bool needsDriver(const char *driver, const char *package, QString &error)
{
    if (QSqlDatabase::isDriverAvailable(QLatin1String(driver)))
        return true;
    error = QStringLiteral("the Qt %1 driver is not installed (%2)").arg(QLatin1String(driver), QLatin1String(package));
    return false;
}

// The part of a libpq connection text that the URL's query gives, for the parameters that make
// sense for a server (its own TLS to the database and how long to wait for it), and the time-outs
// that keep one stuck transaction from holding up the rest.
bool postgresOptions(const QUrl &url, const StorageSettings &settings, QString &options, QString &error)
{
    static const QStringList known = {
        QStringLiteral("sslmode"),          QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),          QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),           QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"), QStringLiteral("target_session_attrs"),
    };
    QStringList parts;
    bool timeoutGiven = false;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // Qt separates options at ';', so a value holding one would become two options.
        if (!known.contains(key) || value.contains(QLatin1Char(';'))) {
            error = QStringLiteral("the database URL's parameter \"%1\" is not one this server takes (it takes %2)")
                        .arg(key, known.join(QLatin1String(", ")));
            return false;
        }
        timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
        QString quoted = value;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        parts << QStringLiteral("%1='%2'").arg(key, quoted);
    }
    // A database that does not answer must not hold up the server's start, nor a request, for long.
    if (!timeoutGiven)
        parts << QStringLiteral("connect_timeout=10");
    // A statement waits for another transaction's lock at most the lock time-out, and runs at
    // most the statement time-out; a transaction left idle that long (its server stopped or
    // cut off) is ended by the database, so its locks come free.
    parts << QStringLiteral("options='-c lock_timeout=%1 -c statement_timeout=%2 "
                            "-c idle_in_transaction_session_timeout=%2'")
                 .arg(settings.lockTimeoutMs)
                 .arg(settings.statementTimeoutMs);
    options = parts.join(QLatin1Char(';'));
    return true;
}

} // namespace

Storage::Storage() : connection(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Storage::~Storage()
{
    statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

bool Storage::isPostgresUrl(const QString &where)
{
    return where.startsWith(QLatin1String("postgresql://")) || where.startsWith(QLatin1String("postgres://"));
}

QString Storage::describe(const QString &where)
{
    if (!isPostgresUrl(where))
        return where;
    return QUrl(where).toString(QUrl::RemovePassword);
}

bool Storage::open(const StorageSettings &opening)
{
    settings = opening;
    postgres = isPostgresUrl(settings.where);
    return postgres ? openPostgres(settings.where) : openSqlite(settings.where);
}

bool Storage::openBeside(const Storage &first)
{
    settings = first.settings;
    postgres = first.postgres;
    server = first.server;
    sqlite = first.sqlite;
    if (!connect())
        return false;
    if (postgres)
        return true;
    // Both are settings of the connection, not of the file.
    return execute(QStringLiteral("PRAGMA synchronous=FULL")) && execute(QStringLiteral("PRAGMA foreign_keys=ON"));
}

bool Storage::connect()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                connection);
    if (postgres) {
        // Without a host libpq takes the local socket; without a password, PGPASSWORD or
        // ~/.pgpass, which keep it off the command line.
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(server.name);
        db.setUserName(server.user);
        db.setPassword(server.password);
        db.setConnectOptions(server.options);
    } else {
        db.setDatabaseName(sqlite->path);
        // Another process (the account commands) may write while the server runs; this process's
        // own writers wait for each other on sqlite->writing first.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings.lockTimeoutMs));
    }
    if (db.open())
        return true;
    error = db.lastError().text();
    if (!postgres)
        error += QStringLiteral(" (the server must be able to read and write %1 and to make files in its folder)")
                     .arg(sqlite->path);
    return false;
}

bool Storage::openSqlite(const QString &path)
{
    if (!needsDriver("QSQLITE", "libqt6sql6-sqlite", error))
        return false;
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        error = QStringLiteral("cannot create the folder %1").arg(file.absolutePath());
        return false;
    }
    sqlite = std::make_shared<SqliteFiles>(file.absoluteFilePath());
    if (!checkFile(path) || !connect())
        return false;

    // Checked before anything is changed: another program's database is left as it was.
    const bool checked = checkContent(path);
    release();
    if (!checked)
        return false;
    QVariant journal;
    if (!pragma(QStringLiteral("journal_mode=WAL"), journal)
        || journal.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("cannot use %1 as a database (switching it to WAL journaling failed: %2); the "
                               "server must be able to write the file and make files beside it")
                    .arg(path, error);
        return false;
    }
    // FULL syncs the log at every commit: an acknowledged save survives a power cut too.
    if (!execute(QStringLiteral("PRAGMA synchronous=FULL")) || !execute(QStringLiteral("PRAGMA foreign_keys=ON"))
        || !makeSchema()) {
        explainUnwritable(path);
        return false;
    }
    if (!checkWritable(path))
        return false;
    // The file and its log surely exist now that a write went through them.
    return sqlite->record(error);
}

bool Storage::openPostgres(const QString &where)
{
    if (!needsDriver("QPSQL", "libqt6sql6-psql", error))
        return false;
    const QUrl url(where, QUrl::StrictMode);
    server.name = url.path().mid(1);
    if (!url.isValid() || server.name.isEmpty() || server.name.contains(QLatin1Char('/'))) {
        error = QStringLiteral("a PostgreSQL URL has the form postgresql://USER@HOST:PORT/DATABASE");
        return false;
    }
    if (!postgresOptions(url, settings, server.options, error))
        return false;
    server.host = url.host(QUrl::FullyDecoded);
    server.port = url.port(5432);
    server.user = url.userName(QUrl::FullyDecoded);
    server.password = url.password(QUrl::FullyDecoded);
    if (!connect())
        return false;
    // Two servers starting on an empty database would otherwise both make its tables.
    if (!execute(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kApplicationId)))
        return false;
    const bool made = makeSchema();
    const QString reason = error;
    execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kApplicationId));
    error = reason;
    return made && checkWritable(describe(where));
}

bool Storage::makeSchema()
{
    const Dialect &d = dialect();
    return transaction([&] {
               int found = 0;
               if (postgres) {
                   QSqlQuery &tables = query(QStringLiteral("SELECT count(*), count(*) FILTER (WHERE table_name ="
                                                            " 'vadide_schema') FROM information_schema.tables"
                                                            " WHERE table_schema = current_schema()"));
                   if (!run(tables) || !tables.next())
                       return StoreStatus::Failed;
                   const bool marked = tables.value(1).toInt() > 0;
                   if (!marked && tables.value(0).toInt() > 0) {
                       error = QStringLiteral(
                           "this is a database of another program (it holds tables this server did not make); "
                           "name another database with --db");
                       return StoreStatus::Failed;
                   }
                   tables.finish();
                   if (marked) {
                       QSqlQuery &version = query(QStringLiteral("SELECT max(version) FROM vadide_schema"));
                       if (!run(version) || !version.next())
                           return StoreStatus::Failed;
                       found = version.value(0).toInt();
                   }
               } else {
                   QVariant version;
                   if (!pragma(QStringLiteral("user_version"), version))
                       return StoreStatus::Failed;
                   found = version.toInt();
               }
               if (found > kSchemaVersion) {
                   error = QStringLiteral("the database was made by a newer server (schema %1)").arg(found);
                   return StoreStatus::Failed;
               }
               if (found == kSchemaVersion)
                   return StoreStatus::Ok;
               QStringList statements = schema(d);
               const QList<QStringList> steps = migrations(d);
               Q_ASSERT(steps.size() == kSchemaVersion);
               for (int step = found; step < kSchemaVersion; ++step)
                   statements += steps[step];
               if (postgres)
                   statements << QStringLiteral("CREATE TABLE IF NOT EXISTS vadide_schema (version INTEGER NOT NULL)")
                              << QStringLiteral("DELETE FROM vadide_schema")
                              << QStringLiteral("INSERT INTO vadide_schema (version) VALUES (%1)").arg(kSchemaVersion);
               else
                   statements << QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)
                              << QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId);
               for (const QString &statement : statements) {
                   if (!execute(statement))
                       return StoreStatus::Failed;
               }
               return StoreStatus::Ok;
           })
        == StoreStatus::Ok;
}

bool Storage::checkFile(const QString &path)
{
    QFile existing(sqlite->path);
    if (!existing.exists() || existing.size() == 0)
        return true;
    if (!existing.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, existing.errorString());
        return false;
    }
    if (existing.read(16) != QByteArray("SQLite format 3\0", 16)) {
        error = QStringLiteral("%1 is not an SQLite database, so not one of this server's; move it away or "
                               "name another file with --db")
                    .arg(path);
        return false;
    }
    return true;
}

bool Storage::checkContent(const QString &path)
{
    QSqlQuery &check = query(QStringLiteral("PRAGMA quick_check"));
    if (!run(check)) {
        // Reading a database in WAL mode takes making its -shm beside it.
        if (!explainUnwritable(path))
            error = QStringLiteral("%1 is damaged (%2); restore it from a backup").arg(path, error);
        return false;
    }
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    check.finish();
    if (problems != QStringList{QStringLiteral("ok")}) {
        error = QStringLiteral("%1 is damaged; restore it from a backup. SQLite found: %2")
                    .arg(path, problems.mid(0, 5).join(QLatin1String("; ")));
        return false;
    }

    QVariant applicationId;
    QVariant version;
    QSqlQuery &tables = query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!pragma(QStringLiteral("application_id"), applicationId) || !pragma(QStringLiteral("user_version"), version)
        || !run(tables) || !tables.next())
        return false;
    // The first versions of this server left application_id at 0, but always set user_version.
    const bool ours = applicationId.toInt() == kApplicationId
        || (applicationId.toInt() == 0 && (version.toInt() > 0 || tables.value(0).toInt() == 0));
    if (!ours) {
        error = QStringLiteral("%1 is a database of another program; move it away or name another file with --db")
                    .arg(path);
        return false;
    }
    return true;
}

bool Storage::checkWritable(const QString &where)
{
    // A file SQLite may only read, and a database its user may only read, open without a word;
    // every write would fail later, after the server said it was ready.
    const StoreStatus written = transaction([&] {
        const bool ok = postgres ? execute(QStringLiteral("UPDATE vadide_schema SET version = version"))
                                 : execute(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        return ok ? StoreStatus::Ok : StoreStatus::Failed;
    });
    if (written == StoreStatus::Ok)
        return true;
    error = QStringLiteral("cannot write to %1 (%2); the server must be able to write its database%3")
                .arg(where, error, postgres ? QString() : QStringLiteral(" and to make files in its folder"));
    return false;
}

bool Storage::explainUnwritable(const QString &path)
{
    const int code = errorCode.toInt() & 0xff;
    if (postgres || (code != kSqliteReadOnly && code != kSqliteCantOpen))
        return false;
    error = QStringLiteral("cannot use %1 (%2); the server must be able to write its database and to make files in "
                           "its folder")
                .arg(path, error);
    return true;
}

bool Storage::filesIntact()
{
    if (!sqlite)
        return true;
    const QString change = sqlite->change();
    if (change.isEmpty())
        return true;
    if (sqlite->claimRescue())
        rescue(change);
    error = change + QStringLiteral("; nothing more is written until the server is restarted");
    return false;
}

void Storage::rescue(const QString &change)
{
    // The log, deleted or not, is still open here: its saves go into the file while it can be had.
    if (!sqlite->mainFileKept()) {
        std::fprintf(stderr, "vadide-server: %s\n", qPrintable(change));
        return;
    }
    QSqlQuery &checkpoint = query(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
    const bool copied = run(checkpoint) && checkpoint.next() && checkpoint.value(0).toInt() == 0;
    if (copied)
        std::fprintf(stderr, "vadide-server: %s; every save it held was copied into %s\n", qPrintable(change),
                     qPrintable(sqlite->path));
    else
        std::fprintf(stderr, "vadide-server: %s; copying the saves it held into %s failed: %s\n", qPrintable(change),
                     qPrintable(sqlite->path), qPrintable(error));
}

bool Storage::pragma(const QString &name, QVariant &value)
{
    QSqlQuery &q = query(QStringLiteral("PRAGMA ") + name);
    if (!run(q))
        return false;
    if (!q.next()) {
        error = QStringLiteral("PRAGMA %1 gave no answer").arg(name);
        return false;
    }
    value = q.value(0);
    q.finish();
    return true;
}

const Dialect &Storage::dialect() const
{
    return postgres ? kPostgresDialect : kSqliteDialect;
}

QString Storage::now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QSqlQuery &Storage::query(const QString &sql)
{
    std::unique_ptr<QSqlQuery> &statement = statements[sql];
    // A statement whose last run failed is made anew, so that run() reports only this run's faults.
    if (postgres && statement && !statement->lastError().isValid()) {
        statement->finish();
        return *statement;
    }
    statement = std::make_unique<QSqlQuery>(QSqlDatabase::database(connection, false));
    statement->setForwardOnly(true);
    statement->prepare(sql);
    return *statement;
}

bool Storage::run(QSqlQuery &q)
{
    // A statement that could not be prepared says why there; running it would only say "No query".
    if (!q.lastError().isValid() && q.exec())
        return true;
    error = q.lastError().text();
    errorCode = q.lastError().nativeErrorCode();
    return false;
}

bool Storage::run(const QString &sql, const QList<QVariant> &values)
{
    return select(sql, values) != nullptr;
}

QSqlQuery *Storage::select(const QString &sql, const QList<QVariant> &values)
{
    QSqlQuery &q = query(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    return run(q) ? &q : nullptr;
}

bool Storage::execute(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (q.exec(sql))
        return true;
    error = q.lastError().text();
    errorCode = q.lastError().nativeErrorCode();
    return false;
}

bool Storage::mayRetry()
{
    if (!postgres)
        return false;
    if (errorCode == kSerializationFailure || errorCode == kDeadlock)
        return true;
    // Any other failure is final, unless the connection itself is gone (the database restarted,
    // or a network between them failed): then it is made anew, and the work tried on it.
    const QString reason = error;
    if (execute(QStringLiteral("SELECT 1"))) {
        error = reason;
        return false;
    }
    statements.clear(); // prepared on the connection that is gone
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    db.close();
    if (!db.open()) {
        error = QStringLiteral("%1 (and connecting again failed: %2)").arg(reason, db.lastError().text());
        return false;
    }
    return true;
}

void Storage::release()
{
    if (!postgres) {
        statements.clear();
        return;
    }
    for (const auto &[sql, statement] : statements)
        statement->finish();
}

StoreStatus Storage::failure() const
{
    // SQLite's busy and locked codes, whatever extended code it adds to them.
    const int sqliteCode = errorCode.toInt() & 0xff;
    const bool busy = postgres ? errorCode == kLockNotAvailable || errorCode == kQueryCanceled
                               : sqliteCode == kSqliteBusy || sqliteCode == kSqliteLocked;
    return busy ? StoreStatus::Busy : StoreStatus::Failed;
}

StoreStatus Storage::attempt(const Work &read)
{
    const auto done = qScopeGuard([this] { release(); });
    for (int round = 1;; ++round) {
        const StoreStatus status = read();
        if (status != StoreStatus::Failed)
            return status;
        if (failure() == StoreStatus::Busy || round == kAttempts || !mayRetry())
            return failure();
    }
}

StoreStatus Storage::transaction(const Work &write)
{
    if (!filesIntact())
        return StoreStatus::Failed;
    QMutex *writing = sqlite ? &sqlite->writing : nullptr;
    if (writing && !writing->tryLock(settings.lockTimeoutMs)) {
        error = QStringLiteral("another write of this server held the database longer than the lock time-out");
        return StoreStatus::Busy;
    }
    const auto unlock = qScopeGuard([writing] {
        if (writing)
            writing->unlock();
    });
    const auto done = qScopeGuard([this] { release(); });
    const QLatin1String begin = dialect().begin;
    for (int round = 1;; ++round) {
        bool committing = false;
        StoreStatus status = StoreStatus::Failed;
        if (execute(begin)) {
            status = write();
            committing = status == StoreStatus::Ok;
            // Acknowledged only when the files it went to are still the ones a restart finds.
            if (committing && execute(QStringLiteral("COMMIT")))
                return filesIntact() ? StoreStatus::Ok : StoreStatus::Failed;
        }
        const QString reason = error;
        const QString code = errorCode;
        execute(QStringLiteral("ROLLBACK"));
        error = reason;
        errorCode = code;
        if (status != StoreStatus::Ok && status != StoreStatus::Failed)
            return status;
        if (failure() == StoreStatus::Busy)
            return StoreStatus::Busy;
        // A COMMIT that failed for a conflict changed nothing; one whose answer was lost with the
        // connection may have been stored, and must not be stored twice.
        const bool unchanged = !committing || code == kSerializationFailure || code == kDeadlock;
        if (round == kAttempts || !unchanged || !mayRetry())
            return StoreStatus::Failed;
    }
}
