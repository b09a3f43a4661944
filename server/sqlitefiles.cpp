/*
 * Tells whether a path still leads to the same file by comparing device and inode numbers.
 * record() takes the baseline, and change() compares against it until it finds a difference, which
 * it then keeps for good. mainFileKept() only reads that finding, so change() has to run first.
 */
#include "sqlitefiles.h"

#include <QFile>

#include <sys/stat.h>

namespace {

const char *const kSuffixes[] = {"", "-wal", "-shm"};
const char *const kNames[] = {"the database file", "the database's write-ahead log",
                              "the database's shared-memory index"};

} // namespace

SqliteFiles::SqliteFiles(const QString &path) : path(path) {}

bool SqliteFiles::record(QString &error)
{
    for (int i = 0; i < kKinds; ++i)
        recorded[i] = identify(path + QLatin1String(kSuffixes[i]));
    if (!recorded[0].exists) {
        error = QStringLiteral("%1 vanished as it was opened").arg(path);
        return false;
    }
    // Set last, so a thread that sees the flag also sees the finished identities.
    isRecorded = true;
    return true;
}

QString SqliteFiles::change()
{
    if (!isRecorded)
        return {}; // still opening
    const QMutexLocker lock(&changing);
    for (int i = 0; i < kKinds && changedKind < 0; ++i) {
        const Identity now = identify(path + QLatin1String(kSuffixes[i]));
        // A companion that was absent when recorded is not watched, so its appearing later is no
        // change.
        if (recorded[i].exists && (!now.exists || now.device != recorded[i].device || now.inode != recorded[i].inode))
            changedKind = i;
    }
    if (changedKind < 0)
        return {};
    return QStringLiteral("%1 %2%3 was deleted or replaced while the server ran")
        .arg(QLatin1String(kNames[changedKind]), path, QLatin1String(kSuffixes[changedKind]));
}

bool SqliteFiles::mainFileKept()
{
    const QMutexLocker lock(&changing);
    return changedKind != 0;
}

SqliteFiles::Identity SqliteFiles::identify(const QString &file)
{
    struct stat found {};
    if (::stat(QFile::encodeName(file).constData(), &found) != 0)
        return {};
    return {true, quint64(found.st_dev), quint64(found.st_ino)};
}
