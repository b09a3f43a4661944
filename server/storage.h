// All persistent state: accounts, sign-in sessions, documents and drive files, in one SQLite
// database file in WAL mode, or in a PostgreSQL database that several server processes, on
// several machines, share. Every write runs in its own transaction and is committed (synced to
// disk) before the method returns, so whatever a client was told is saved survives a crash.
// Every statement binds its values; nothing a request sends becomes SQL text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

struct Dialect;
class QSqlQuery;
class QVariant;

struct Account {
    qint64 id = 0;
    QString email;
    QString name;
    QString planLabel;
    bool included = false;
};

// One row of a document or file listing.
struct ListEntry {
    QString id;
    QString title;
    QString updatedAt;
};

struct StoredDocument {
    QString id;
    QString app;
    QString title;
    QByteArray content; // compact JSON text of the content object, as received
    qint64 revision = 0; // starts at 1; every stored update adds one
};

// Stale: a conditional update found another revision than the caller expected.
enum class StoreStatus { Ok, NotFound, Exists, Stale, Failed };

class Storage {
public:
    Storage();
    ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    // Opens or creates the database and its tables: a file path, or a PostgreSQL URL
    // (postgresql://user@host:port/name?sslmode=require). Refuses, saying why, a file that is not
    // an SQLite database, a database made by another program, and a file that fails SQLite's
    // quick check.
    bool open(const QString &where);
    // What open() was given, fit for a log: a URL's password is left out.
    static QString describe(const QString &where);
    static bool isPostgresUrl(const QString &where);
    // What went wrong with the last failed call, for the log.
    QString lastError() const { return error; }

    // E-mail addresses are matched without regard to case everywhere, by this key.
    static QString emailKey(const QString &email);
    StoreStatus addAccount(const Account &account, const QString &passwordHash);
    // Also ends every session of the account, so a changed password locks out old tokens.
    StoreStatus setPassword(const QString &email, const QString &passwordHash);
    StoreStatus accounts(QList<Account> &out);
    StoreStatus passwordHash(const QString &email, qint64 &accountId, QString &hash);
    // Also removes the sessions begun before expiredBefore (an ISO 8601 UTC time).
    StoreStatus addSession(qint64 accountId, const QByteArray &tokenDigest, const QString &expiredBefore);
    // Only a session begun at or after issuedAfter (an ISO 8601 UTC time) is found.
    StoreStatus accountForToken(const QByteArray &tokenDigest, const QString &issuedAfter, Account &out);

    // Failed sign-ins per subject (an account or a client address), counted in the database so
    // that every server process on it sees them. A count whose last failure came before
    // forgetBefore (milliseconds since the epoch) is read, and added to, as zero.
    StoreStatus signInFailures(const QString &subject, qint64 forgetBefore, int &failures, qint64 &lastFailure);
    StoreStatus addSignInFailure(const QStringList &subjects, qint64 at, qint64 forgetBefore);
    StoreStatus clearSignInFailures(const QString &subject);

    // Documents and files are visible only to their owner: any other owner reads NotFound.
    StoreStatus documents(qint64 owner, const QString &app, QList<ListEntry> &out);
    StoreStatus document(qint64 owner, const QString &id, StoredDocument &out);
    StoreStatus createDocument(qint64 owner, const QString &app, const QString &title, const QByteArray &content,
                               QString &id);
    // Stores the update only when matches (if given) accepts the current revision; revision is
    // then the new one, or, for Stale, the current one.
    StoreStatus updateDocument(qint64 owner, const QString &id, const QString &title, const QByteArray &content,
                               const std::function<bool(qint64)> &matches, qint64 &revision);

    StoreStatus files(qint64 owner, const QString &app, QList<ListEntry> &out);
    // A new document holding the file's title and content.
    StoreStatus importFile(qint64 owner, const QString &fileId, QString &documentId);
    // A new file holding a copy of the document's content under the given title.
    StoreStatus saveToDrive(qint64 owner, const QString &documentId, const QString &title, QString &fileId);

private:
    enum class Table { Documents, Files };

    static QString tableName(Table table);
    // The current time as stored in the tables: ISO 8601, UTC, with milliseconds.
    static QString now();
    const Dialect &dialect() const;
    bool openSqlite(const QString &path);
    bool openPostgres(const QString &url);
    // Creates the tables, or brings them to this version, after checking the version found.
    bool makeSchema();
    // The statement for sql, prepared, and valid until the next call with the same sql. On
    // PostgreSQL it is kept for the next call: preparing and dropping it there would cost two
    // more round trips to the database for every statement. SQLite prepares in the process, and
    // a statement kept would hold its read open, so there each call prepares anew.
    QSqlQuery &query(const QString &sql);
    // Ends what the statements hold once a call is over: SQLite's are dropped, PostgreSQL's
    // results let go.
    void release();
    bool run(QSqlQuery &query);
    // Runs a statement without binding anything: transaction control and the schema's own text,
    // which PostgreSQL will not take as prepared statements.
    bool execute(const QString &sql);
    // Reads PRAGMA name's single value into value.
    bool pragma(const QString &name, QVariant &value);
    bool checkFile(const QString &path);
    bool checkContent(const QString &path);
    // False, with error set, when the file at path is no longer the one opened.
    bool stillTheOpenedFile();
    using Work = std::function<StoreStatus()>;
    // Runs write inside BEGIN ... COMMIT, rolling back unless it returns Ok. On PostgreSQL the
    // transaction is run again when the database ends it for a deadlock or a conflict with
    // another process, or when the connection was lost before COMMIT was sent.
    StoreStatus transaction(const Work &write);
    // Runs read, again after a lost connection to PostgreSQL is made anew.
    StoreStatus attempt(const Work &read);
    // After a failed statement: whether running the work again may succeed. Opens the connection
    // anew when it was lost.
    bool mayRetry();
    // Holds off, until this transaction ends, every other write to the owner's documents and files.
    bool lockOwner(qint64 owner);

    StoreStatus list(Table table, qint64 owner, const QString &app, QList<ListEntry> &out);
    StoreStatus insert(Table table, qint64 owner, const QString &app, const QString &title, const QByteArray &content,
                       QString &id);
    StoreStatus copy(Table from, Table to, qint64 owner, const QString &sourceId, const QString *newTitle,
                     QString &newId);

    QString connection;
    std::map<QString, std::unique_ptr<QSqlQuery>> statements;
    QString error;
    QString errorCode; // the database's own code for the last failure (SQLSTATE on PostgreSQL)
    bool postgres = false;
    QString filePath;
    // The opened file's identity (device and inode): a file deleted or put in its place while
    // the server runs is noticed before the next write, which would otherwise vanish.
    quint64 fileDevice = 0;
    quint64 fileInode = 0;
};
