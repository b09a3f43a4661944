// All persistent state: accounts, sign-in sessions, documents and drive files, in one SQLite
// database file in WAL mode, or in a PostgreSQL database that several server processes, on
// several machines, share. Every write runs in its own transaction and is committed (synced to
// disk) before the method returns, so whatever a client was told is saved survives a crash.
// Every statement binds its values; nothing a request sends becomes SQL text. One Storage is one
// connection, used by one thread; the server opens one per database worker (databasepool.h).
// No call waits on a lock longer than the lock time-out: it answers Busy instead.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

struct Dialect;
class QSqlQuery;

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

// Stale: a conditional write found a state other than the one it needed (another revision than
// the caller expected). Busy: a lock held
// elsewhere did not come free within the lock time-out, or a statement ran past its time-out.
enum class StoreStatus { Ok, NotFound, Exists, Stale, Busy, Failed };

struct StorageSettings {
    // An SQLite file's path, or a PostgreSQL URL (postgresql://user@host:port/name?sslmode=require).
    QString where;
    // How long a statement may wait for a lock another connection holds.
    int lockTimeoutMs = 5000;
    // How long one statement may run, and (on PostgreSQL) a transaction may sit idle; a server
    // stopped inside a transaction thereby lets go of its locks.
    int statementTimeoutMs = 30000;
};

// One sign-in attempt as the limits count it. Its failure counts against the account's subject
// and, unless it presents a device token the account was given, the client address's.
struct SignInAttempt {
    QString emailKey;
    QString accountSubject;
    QString addressSubject;
    QByteArray deviceDigest; // empty when no device token came with it
    qint64 now = 0; // milliseconds since the epoch
    qint64 forgetBefore = 0; // counts whose last failure came earlier are read as zero
    qint64 devicesIssuedAfter = 0; // older device tokens are no longer known
    // The milliseconds the attempt must wait for one subject (0 for the account's, 1 for the
    // address's) given its count; 0 lets it through.
    std::function<qint64(int subject, int failures, qint64 lastFailure)> waitFor;
};

struct SignInReservation {
    qint64 waitMs = 0; // above 0: refused, and nothing was counted
    qint64 accountId = 0; // 0 when no account has the address
    QString passwordHash;
    bool addressCounted = false; // false when a known device token spared the address
    // The counts with this attempt in them, and when the address's last failure was before it.
    int accountFailures = 0;
    int addressFailures = 0;
    qint64 addressLastBefore = 0;
};

struct SignInSuccess {
    qint64 accountId = 0;
    QString accountSubject;
    QString addressSubject; // the address whose count the reservation raised, or empty
    SignInReservation reservation;
    QByteArray tokenDigest;
    qint64 now = 0;
    qint64 expiresAt = 0;
    QByteArray deviceDigest; // the device token issued with this sign-in
    QByteArray presentedDevice; // the one it replaces, or empty
    int devicesPerAccount = 0; // the newest this many are kept
};

struct SweepRules {
    qint64 now = 0;
    qint64 forgetBefore = 0; // failure counts last raised before this go
    qint64 devicesIssuedBefore = 0; // device tokens issued before this go
    QString legacySessionsBefore; // sessions stored without an expiry go when begun before this
    int maxUnknownRecords = 0; // failure counts not of an account (unknown e-mails, addresses) kept
};

class SqliteFiles;
class Storage {
public:
    // The revision of a document just created; every stored update adds one.
    static constexpr qint64 kFirstRevision = 1;

    Storage();
    ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    // Opens or creates the database and its tables. Refuses, saying why, a file that is not an
    // SQLite database, a database made by another program, a file that fails SQLite's quick
    // check, and a database that cannot be written.
    bool open(const StorageSettings &settings);
    // Opens one more connection to the database first has open, for use on another thread,
    // without checking it again.
    bool openBeside(const Storage &first);
    // What open() was given, fit for a log: a URL's password is left out.
    static QString describe(const QString &where);
    static bool isPostgresUrl(const QString &where);
    // What went wrong with the last failed call, for the log.
    QString lastError() const { return error; }
    // False, with lastError() set, once the SQLite file or its -wal or -shm is no longer the one
    // opened; the first connection to notice copies the log into the file. Always true on PostgreSQL.
    bool filesIntact();

    // E-mail addresses are matched without regard to case everywhere, by this key.
    static QString emailKey(const QString &email);
    StoreStatus addAccount(const Account &account, const QString &passwordHash);
    // Also ends every session of the account, so a changed password locks out old tokens.
    StoreStatus setPassword(const QString &email, const QString &passwordHash);
    StoreStatus accounts(QList<Account> &out);
    // The account of a session that has not expired at now (milliseconds since the epoch). A
    // session stored without an expiry, by an earlier version, lasts while it was begun at or
    // after legacyIssuedAfter (an ISO 8601 UTC time).
    StoreStatus accountForToken(const QByteArray &tokenDigest, qint64 now, const QString &legacyIssuedAfter,
                                Account &out);

    // Failed sign-ins are counted per subject (an account or a client address) in the database,
    // so that every server process on it sees them. Checks the attempt's subjects and, unless it
    // must wait, counts it as failed against them, in one step under their lock: attempts made
    // at once are each counted before the next is checked. Also reads the account's password hash.
    StoreStatus reserveSignIn(const SignInAttempt &attempt, SignInReservation &out);
    // A reserved attempt whose password matched: clears the account's count up to this attempt
    // (attempts reserved after it stay counted), takes back what the reservation added to the
    // address's, stores the session and the device token.
    StoreStatus completeSignIn(const SignInSuccess &success);
    // Removes what is no longer needed: old failure counts, failure counts past the cap (oldest
    // first), old device tokens and expired sessions.
    StoreStatus sweep(const SweepRules &rules);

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
    // Opens this storage's connection as its settings say; the checks come after.
    bool connect();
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
    // Prepares sql as query() does, binds values in their order, and runs it.
    bool run(const QString &sql, const QList<QVariant> &values);
    // The same, for a statement whose rows are read: the query positioned before its first row,
    // or nullptr when it failed.
    QSqlQuery *select(const QString &sql, const QList<QVariant> &values);
    // Runs a statement without binding anything: transaction control and the schema's own text,
    // which PostgreSQL will not take as prepared statements.
    bool execute(const QString &sql);
    // Reads PRAGMA name's single value into value.
    bool pragma(const QString &name, QVariant &value);
    bool checkFile(const QString &path);
    bool checkContent(const QString &path);
    bool checkWritable(const QString &where);
    // After a failure on an SQLite file: when it was for want of writing, says so in the error.
    bool explainUnwritable(const QString &path);
    // Copies what the SQLite log holds into the file, which a changed log or index would lose.
    void rescue(const QString &change);
    using Work = std::function<StoreStatus()>;
    // Runs write inside BEGIN ... COMMIT, rolling back unless it returns Ok. On PostgreSQL the
    // transaction is run again when the database ends it for a deadlock or a conflict with
    // another process, or when the connection was lost before COMMIT was sent.
    StoreStatus transaction(const Work &write);
    // Runs read, again after a lost connection to PostgreSQL is made anew.
    StoreStatus attempt(const Work &read);
    // What the last failed statement means for the caller: Busy for a lock or time-out, else Failed.
    StoreStatus failure() const;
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

    StorageSettings settings;
    QString connection;
    std::map<QString, std::unique_ptr<QSqlQuery>> statements;
    QString error;
    QString errorCode; // the database's own code for the last failure (SQLSTATE on PostgreSQL)
    bool postgres = false;
    // PostgreSQL: what a connection is opened with, kept for the connections beside this one.
    struct Server {
        QString host;
        int port = 5432;
        QString name;
        QString user;
        QString password;
        QString options;
    } server;
    // SQLite: what every connection of this process to the file shares.
    std::shared_ptr<SqliteFiles> sqlite;
};
