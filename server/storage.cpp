// SQLite storage. Table names come only from the Table enum; every value is bound.
#include "storage.h"

#include "credentials.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <sys/stat.h>

#include <iterator>

namespace {

// Each step brings a database from the version before it to its own; a new database takes them all.
const QStringList kMigrations[] = {
    {}, // 1: the tables as schema() makes them
    // 2: a document's revision, which every stored update changes (its ETag).
    {QStringLiteral("ALTER TABLE documents ADD COLUMN revision INTEGER NOT NULL DEFAULT 1")},
    // 3: failed sign-ins per account and per client address, for the sign-in limits.
    {QStringLiteral("CREATE TABLE IF NOT EXISTS sign_in_failures ("
                    " subject TEXT PRIMARY KEY,"
                    " failures INTEGER NOT NULL,"
                    " last_failure INTEGER NOT NULL) WITHOUT ROWID")},
};
const int kSchemaVersion = int(std::size(kMigrations));
// Marks the file as this server's ("VADI"), so another program's database is not taken for one.
const int kApplicationId = 0x56414449;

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
    filePath = file.absoluteFilePath();
    if (!checkFile(path))
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(filePath);
    // Another process (the account commands) may write while the server runs.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }

    // Checked before anything is changed: another program's database is left as it was.
    if (!checkContent(path))
        return false;
    QVariant journal;
    if (!pragma(QStringLiteral("journal_mode=WAL"), journal)
        || journal.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("cannot use %1 as a database (switching it to WAL journaling failed: %2)")
                    .arg(path, error);
        return false;
    }
    // FULL syncs the log at every commit: an acknowledged save survives a power cut too.
    for (const char *setting : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        QSqlQuery q = query(QLatin1String(setting));
        if (!run(q))
            return false;
    }
    const StoreStatus made = transaction([this] {
        QVariant version;
        if (!pragma(QStringLiteral("user_version"), version))
            return StoreStatus::Failed;
        const int found = version.toInt();
        if (found > kSchemaVersion) {
            error = QStringLiteral("the database was made by a newer server (schema %1)").arg(found);
            return StoreStatus::Failed;
        }
        QStringList statements = schema();
        for (int step = found; step < kSchemaVersion; ++step)
            statements += kMigrations[step];
        statements << QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)
                   << QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId);
        for (const QString &statement : statements) {
            QSqlQuery q = query(statement);
            if (!run(q))
                return StoreStatus::Failed;
        }
        return StoreStatus::Ok;
    });
    if (made != StoreStatus::Ok)
        return false;
    // The file surely exists now that the tables are written.
    struct stat opened {};
    if (::stat(QFile::encodeName(filePath).constData(), &opened) != 0) {
        error = QStringLiteral("%1 vanished as it was opened").arg(path);
        return false;
    }
    fileDevice = quint64(opened.st_dev);
    fileInode = quint64(opened.st_ino);
    return true;
}

bool Storage::checkFile(const QString &path)
{
    QFile existing(filePath);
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
    QSqlQuery check = query(QStringLiteral("PRAGMA quick_check"));
    if (!run(check)) {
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
    QSqlQuery tables = query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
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

bool Storage::stillTheOpenedFile()
{
    if (fileInode == 0) // still opening
        return true;
    struct stat now {};
    if (::stat(QFile::encodeName(filePath).constData(), &now) == 0 && quint64(now.st_dev) == fileDevice
        && quint64(now.st_ino) == fileInode)
        return true;
    error = QStringLiteral("the database file %1 was deleted or replaced while the server ran; nothing more is "
                           "written until the server is restarted")
                .arg(filePath);
    return false;
}

bool Storage::pragma(const QString &name, QVariant &value)
{
    QSqlQuery q = query(QStringLiteral("PRAGMA ") + name);
    if (!run(q))
        return false;
    if (!q.next()) {
        error = QStringLiteral("PRAGMA %1 gave no answer").arg(name);
        return false;
    }
    value = q.value(0);
    return true;
}

QString Storage::emailKey(const QString &email)
{
    return email.trimmed().toCaseFolded();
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
    // A statement that could not be prepared says why there; running it would only say "No query".
    if (q.lastError().isValid()) {
        error = q.lastError().text();
        return false;
    }
    if (q.exec())
        return true;
    error = q.lastError().text();
    return false;
}

template<typename Write>
StoreStatus Storage::transaction(Write write)
{
    if (!stillTheOpenedFile())
        return StoreStatus::Failed;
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

StoreStatus Storage::addSession(qint64 accountId, const QByteArray &tokenDigest, const QString &expiredBefore)
{
    return transaction([&] {
        QSqlQuery expired = query(QStringLiteral("DELETE FROM sessions WHERE created_at < ?"));
        expired.addBindValue(expiredBefore);
        if (!run(expired))
            return StoreStatus::Failed;
        QSqlQuery q = query(
            QStringLiteral("INSERT INTO sessions (token_digest, account_id, created_at) VALUES (?, ?, ?)"));
        q.addBindValue(tokenDigest);
        q.addBindValue(accountId);
        q.addBindValue(now());
        return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus Storage::accountForToken(const QByteArray &tokenDigest, const QString &issuedAfter, Account &out)
{
    QSqlQuery q = query(QStringLiteral("SELECT a.id, a.email, a.name, a.plan_label, a.included FROM sessions s"
                                       " JOIN accounts a ON a.id = s.account_id"
                                       " WHERE s.token_digest = ? AND s.created_at >= ?"));
    q.addBindValue(tokenDigest);
    q.addBindValue(issuedAfter);
    if (!run(q))
        return StoreStatus::Failed;
    if (!q.next())
        return StoreStatus::NotFound;
    out = accountAt(q);
    return StoreStatus::Ok;
}

StoreStatus Storage::signInFailures(const QString &subject, qint64 forgetBefore, int &failures, qint64 &lastFailure)
{
    QSqlQuery q = query(QStringLiteral("SELECT failures, last_failure FROM sign_in_failures"
                                       " WHERE subject = ? AND last_failure >= ?"));
    q.addBindValue(subject);
    q.addBindValue(forgetBefore);
    if (!run(q))
        return StoreStatus::Failed;
    failures = q.next() ? q.value(0).toInt() : 0;
    lastFailure = failures > 0 ? q.value(1).toLongLong() : 0;
    return StoreStatus::Ok;
}

StoreStatus Storage::addSignInFailure(const QStringList &subjects, qint64 at, qint64 forgetBefore)
{
    return transaction([&] {
        for (const QString &subject : subjects) {
            QSqlQuery q = query(
                QStringLiteral("INSERT INTO sign_in_failures (subject, failures, last_failure) VALUES (?, 1, ?)"
                               " ON CONFLICT(subject) DO UPDATE SET last_failure = excluded.last_failure,"
                               " failures = CASE WHEN sign_in_failures.last_failure < ? THEN 1 ELSE "
                               "sign_in_failures.failures + 1 END"));
            q.addBindValue(subject);
            q.addBindValue(at);
            q.addBindValue(forgetBefore);
            if (!run(q))
                return StoreStatus::Failed;
        }
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::clearSignInFailures(const QString &subject)
{
    return transaction([&] {
        QSqlQuery q = query(QStringLiteral("DELETE FROM sign_in_failures WHERE subject = ?"));
        q.addBindValue(subject);
        return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
    });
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
