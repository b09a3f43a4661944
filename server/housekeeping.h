// The server's chores between requests: a periodic sweep of what the database no longer needs
// (old failure counts, and those past the cap, expired sessions, old device tokens), and, on an
// SQLite file, a look at the database's files whenever a file appears in or leaves their folder,
// so that a deleted log is copied into the file at once rather than at the next write.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class DatabasePool;
class Router;

class Housekeeping : public QObject {
public:
    // sqliteFile: the database file, or empty on PostgreSQL.
    Housekeeping(DatabasePool &pool, const Router &router, int sweepIntervalMs, int maxUnknownRecords,
                 const QString &sqliteFile);

private:
    void sweep();
    void checkFiles();

    DatabasePool &pool;
    const Router &router;
    const int maxUnknownRecords;
    QTimer sweeps;
    QFileSystemWatcher folder;
    bool checking = false; // a look at the files is already on its way
};
