// What every connection of this process to one SQLite file shares. SQLite goes on writing through
// the descriptors it opened: were the file, or the -wal or -shm beside it, deleted or replaced
// while the server runs, every save after that (and, for the -wal, every save not yet copied into
// the file) would be gone at the next start, though acknowledged. So their identities are checked
// before and after every write, and once one changed, what the log still holds is copied into the
// file at once and nothing more is written. Safe to use from every database worker at once.
#pragma once

#include <QMutex>
#include <QString>

#include <atomic>

class SqliteFiles {
public:
    explicit SqliteFiles(const QString &path);

    const QString path;
    // One writer of this process at a time: the others wait here, in order, rather than in
    // SQLite's busy handler, which polls.
    QMutex writing;

    // Notes the identities of the file and its companions as they are now.
    bool record(QString &error);
    // Empty while the files are those recorded; else what became of them, ever after.
    QString change();
    // Whether the file itself, where a rescue would copy the log, is still the one opened.
    bool mainFileKept();
    // True once, for the one that is to copy the log into the file.
    bool claimRescue() { return !rescueClaimed.exchange(true); }

private:
    struct Identity {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
    };
    static constexpr int kKinds = 3;

    static Identity identify(const QString &file);

    Identity recorded[kKinds];
    std::atomic<bool> isRecorded{false};
    QMutex changing;
    int changedKind = -1; // the first of the files found changed
    std::atomic<bool> rescueClaimed{false};
};
