// SQLite storage. Table names come only from the Table enum; every value is bound.
#include "storage.h"

#include "credentials.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <iterator>

namespace {

// Each step brings a database from the version before it to its own; a new database takes them all.
const QStringList kMigrations[] = {
    {}, // 1: the tables as schema() makes them
    // 2: a document's revision, which every stored update changes (its ETag).
    {QStringLiteral("ALTER TABLE documents ADD COLUMN revision INTEGER NOT NULL DEFAULT 1")},
};
const int kSchemaVersion = int(std::size(kMigrations));

QStringList schema()
{
    QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts ("
                       " id INTEGER PRIMARY KEY,"
                       " email TEXT NOT NULL,"
                       " email_key TEXT NOT NULL UNIQUE,"
                       " name TEXT NOT NULL,"
                       " plan_label TEXT NOT NULL,"
                       " included INTEGER NOT NULL,"
                       " password_hash TEXT NOT NULL,"
                       " created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sessions ("
                       " token_digest BLOB PRIMARY KEY,"
                       " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                       " created_at TEXT NOT NULL) WITHOUT ROWID"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id)"),
    };
    // Documents and drive files share one shape. seq orders a listing: each write takes one more
    // than the highest of its owner and app.
    for (const QLatin1String table : {QLatin1String("documents"), QLatin1String("files")}) {
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                     " id TEXT PRIMARY KEY,"
                                     " owner INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                                     " app TEXT NOT NULL,"
                                     " title TEXT NOT NULL,"
                                     " content TEXT NOT NULL,"
                                     " updated_at TEXT NOT NULL,"
                                     " seq INTEGER NOT NULL) WITHOUT ROWID")
                          .arg(table)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_listing ON %1(owner, app, seq)").arg(table);
    }
    return statements;
}

QString emailKey(const QString &email)
{
    return email.trimmed().toCaseFolded();
}

// Reads an account from a row whose first columns are id, email, name, plan_label, included.
Account accountAt(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toBool()};
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

Storage::Storage() : connection(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Storage::~Storage()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

bool Storage::open(const QString &path)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        error = QStringLiteral("the Qt SQLite driver is not installed (libqt6sql6-sqlite)");
        return false;
    }
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        error = QStringLiteral("cannot create the folder %1").arg(file.absolutePath());
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file.absoluteFilePath());
    // Another process (the account commands) may write while the server runs.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }

    QSqlQuery wal = query(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!run(wal) || !wal.next() || wal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("cannot switch %1 to WAL journaling: %2").arg(path, error);
        return false;
    }
    wal.finish();
    // FULL syncs the log at every commit: an acknowledged save survives a power cut too.
    for (const char *pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        QSqlQuery q = query(QLatin1String(pragma));
        if (!run(q))
            return false;
    }

    return transaction([this] {
               QSqlQuery version = query(QStringLiteral("PRAGMA user_version"));
               if (!run(version) || !version.next())
                   return StoreStatus::Failed;
               const int found = version.value(0).toInt();
               version.finish();
               if (found > kSchemaVersion) {
                   error = QStringLiteral("the database was made by a newer server (schema %1)").arg(found);
                   return StoreStatus::Failed;
               }
               QStringList statements = schema();
               for (int step = found; step < kSchemaVersion; ++step)
                   statements += kMigrations[step];
               for (const QString &statement : statements) {
                   QSqlQuery q = query(statement);
                   if (!run(q))
                       return StoreStatus::Failed;
               }
               QSqlQuery mark = query(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
               return run(mark) ? StoreStatus::Ok : StoreStatus::Failed;
           })
        == StoreStatus::Ok;
}

QString Storage::tableName(Table table)
{
    return table == Table::Documents ? QStringLiteral("documents") : QStringLiteral("files");
}

QSqlQuery Storage::query(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    return q;
}

bool Storage::run(QSqlQuery &q)
{
    if (q.exec())
        return true;
    error = q.lastError().text();
    return false;
}

template<typename Write>
StoreStatus Storage::transaction(Write write)
{
    // IMMEDIATE takes the write lock up front, so a reader never has to upgrade and deadlock.
    QSqlQuery begin = query(QStringLiteral("BEGIN IMMEDIATE"));
    if (!run(begin))
        return StoreStatus::Failed;
    const StoreStatus status = write();
    if (status == StoreStatus::Ok) {
        QSqlQuery commit = query(QStringLiteral("COMMIT"));
        if (run(commit))
            return StoreStatus::Ok;
    }
    const QString reason = error;
    QSqlQuery rollback = query(QStringLiteral("ROLLBACK"));
    run(rollback);
    error = reason;
    return status == StoreStatus::Ok ? StoreStatus::Failed : status;
}

StoreStatus Storage::addAccount(const Account &account, const QString &passwordHash)
{
    return transaction([&] {
        QSqlQuery exists = query(QStringLiteral("SELECT 1 FROM accounts WHERE email_key = ?"));
        exists.addBindValue(emailKey(account.email));
        if (!run(exists))
            return StoreStatus::Failed;
        if (exists.next())
            return StoreStatus::Exists;
        exists.finish();
        // An option left off the command line arrives as a null text, which SQL would store as NULL.
        QSqlQuery q = query(
            QStringLiteral("INSERT INTO accounts (email, email_key, name, plan_label, included, password_hash,"
                           " created_at) VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?, ?)"));
        q.addBindValue(account.email.trimmed());
        q.addBindValue(emailKey(account.email));
        q.addBindValue(account.name);
        q.addBindValue(account.planLabel);
        q.addBindValue(account.included ? 1 : 0);
        q.addBindValue(passwordHash);
        q.addBindValue(now());
        return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus Storage::setPassword(const QString &email, const QString &passwordHash)
{
    return transaction([&] {
        QSqlQuery q = query(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE email_key = ?"));
        q.addBindValue(passwordHash);
        q.addBindValue(emailKey(email));
        if (!run(q))
            return StoreStatus::Failed;
        if (q.numRowsAffected() == 0)
            return StoreStatus::NotFound;
        QSqlQuery end = query(
            QStringLiteral("DELETE FROM sessions WHERE account_id = (SELECT id FROM accounts WHERE email_key = ?)"));
        end.addBindValue(emailKey(email));
        return run(end) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus Storage::accounts(QList<Account> &out)
{
    QSqlQuery q = query(
        QStringLiteral("SELECT id, email, name, plan_label, included FROM accounts ORDER BY email_key"));
    if (!run(q))
        return StoreStatus::Failed;
    while (q.next())
        out.append(accountAt(q));
    return StoreStatus::Ok;
}

StoreStatus Storage::passwordHash(const QString &email, qint64 &accountId, QString &hash)
{
    QSqlQuery q = query(QStringLiteral("SELECT id, password_hash FROM accounts WHERE email_key = ?"));
    q.addBindValue(emailKey(email));
    if (!run(q))
        return StoreStatus::Failed;
    if (!q.next())
        return StoreStatus::NotFound;
    accountId = q.value(0).toLongLong();
    hash = q.value(1).toString();
    return StoreStatus::Ok;
}

StoreStatus Storage::addSession(qint64 accountId, const QByteArray &tokenDigest)
{
    return transaction([&] {
        QSqlQuery q = query(
            QStringLiteral("INSERT INTO sessions (token_digest, account_id, created_at) VALUES (?, ?, ?)"));
        q.addBindValue(tokenDigest);
        q.addBindValue(accountId);
        q.addBindValue(now());
        return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus Storage::accountForToken(const QByteArray &tokenDigest, Account &out)
{
    QSqlQuery q = query(QStringLiteral("SELECT a.id, a.email, a.name, a.plan_label, a.included FROM sessions s"
                                       " JOIN accounts a ON a.id = s.account_id WHERE s.token_digest = ?"));
    q.addBindValue(tokenDigest);
    if (!run(q))
        return StoreStatus::Failed;
    if (!q.next())
        return StoreStatus::NotFound;
    out = accountAt(q);
    return StoreStatus::Ok;
}

StoreStatus Storage::list(Table table, qint64 owner, const QString &app, QList<ListEntry> &out)
{
    QSqlQuery q = query(QStringLiteral("SELECT id, title, updated_at FROM %1"
                                       " WHERE owner = ? AND app = ? ORDER BY seq DESC")
                            .arg(tableName(table)));
    q.addBindValue(owner);
    q.addBindValue(app);
    if (!run(q))
        return StoreStatus::Failed;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return StoreStatus::Ok;
}

StoreStatus Storage::insert(Table table, qint64 owner, const QString &app, const QString &title,
                            const QByteArray &content, QString &id)
{
    const QString name = tableName(table);
    QSqlQuery q = query(
        QStringLiteral("INSERT INTO %1 (id, owner, app, title, content, updated_at, seq) VALUES (?, ?, ?, ?, ?, ?,"
                       " (SELECT COALESCE(MAX(seq), 0) + 1 FROM %1 WHERE owner = ? AND app = ?))")
            .arg(name));
    id = Credentials::newId();
    q.addBindValue(id);
    q.addBindValue(owner);
    q.addBindValue(app);
    q.addBindValue(title);
    q.addBindValue(QString::fromUtf8(content));
    q.addBindValue(now());
    q.addBindValue(owner);
    q.addBindValue(app);
    return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus Storage::copy(Table from, Table to, qint64 owner, const QString &sourceId, const QString *newTitle,
                          QString &newId)
{
    return transaction([&] {
        QSqlQuery source = query(QStringLiteral("SELECT app, title, content FROM %1"
                                                " WHERE id = ? AND owner = ?")
                                     .arg(tableName(from)));
        source.addBindValue(sourceId);
        source.addBindValue(owner);
        if (!run(source))
            return StoreStatus::Failed;
        if (!source.next())
            return StoreStatus::NotFound;
        const QString app = source.value(0).toString();
        const QString title = newTitle ? *newTitle : source.value(1).toString();
        const QByteArray content = source.value(2).toString().toUtf8();
        source.finish();
        return insert(to, owner, app, title, content, newId);
    });
}

StoreStatus Storage::documents(qint64 owner, const QString &app, QList<ListEntry> &out)
{
    return list(Table::Documents, owner, app, out);
}

StoreStatus Storage::document(qint64 owner, const QString &id, StoredDocument &out)
{
    QSqlQuery q = query(
        QStringLiteral("SELECT id, app, title, content, revision FROM documents WHERE id = ? AND owner = ?"));
    q.addBindValue(id);
    q.addBindValue(owner);
    if (!run(q))
        return StoreStatus::Failed;
    if (!q.next())
        return StoreStatus::NotFound;
    out = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString().toUtf8(),
           q.value(4).toLongLong()};
    return StoreStatus::Ok;
}

StoreStatus Storage::createDocument(qint64 owner, const QString &app, const QString &title, const QByteArray &content,
                                    QString &id)
{
    return transaction([&] { return insert(Table::Documents, owner, app, title, content, id); });
}

StoreStatus Storage::updateDocument(qint64 owner, const QString &id, const QString &title, const QByteArray &content,
                                    const std::function<bool(qint64)> &matches, qint64 &revision)
{
    return transaction([&] {
        // Checked and written under one write lock, so no other writer slips in between.
        QSqlQuery current = query(QStringLiteral("SELECT revision FROM documents WHERE id = ? AND owner = ?"));
        current.addBindValue(id);
        current.addBindValue(owner);
        if (!run(current))
            return StoreStatus::Failed;
        if (!current.next())
            return StoreStatus::NotFound;
        revision = current.value(0).toLongLong();
        current.finish();
        if (matches && !matches(revision))
            return StoreStatus::Stale;
        QSqlQuery q = query(
            QStringLiteral("UPDATE documents SET title = ?, content = ?, updated_at = ?, revision = revision + 1,"
                           " seq = (SELECT MAX(seq) + 1 FROM documents d WHERE d.owner = documents.owner"
                           " AND d.app = documents.app) WHERE id = ? AND owner = ?"));
        q.addBindValue(title);
        q.addBindValue(QString::fromUtf8(content));
        q.addBindValue(now());
        q.addBindValue(id);
        q.addBindValue(owner);
        if (!run(q))
            return StoreStatus::Failed;
        ++revision;
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::files(qint64 owner, const QString &app, QList<ListEntry> &out)
{
    return list(Table::Files, owner, app, out);
}

StoreStatus Storage::importFile(qint64 owner, const QString &fileId, QString &documentId)
{
    return copy(Table::Files, Table::Documents, owner, fileId, nullptr, documentId);
}

StoreStatus Storage::saveToDrive(qint64 owner, const QString &documentId, const QString &title, QString &fileId)
{
    return copy(Table::Documents, Table::Files, owner, documentId, &title, fileId);
}
