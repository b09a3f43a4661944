/*
 * Hands timer ticks and folder changes to the database pool as jobs, each working on the Storage
 * that the pool passes it.
 */
#include "housekeeping.h"

#include "databasepool.h"
#include "router.h"
#include "signinlimits.h"
#include "storage.h"

#include <QFileInfo>

#include <cstdio>

Housekeeping::Housekeeping(DatabasePool &pool, const Router &router, int sweepIntervalMs, int maxUnknownRecords,
                           const QString &sqliteFile)
    : pool(pool), router(router), maxUnknownRecords(maxUnknownRecords)
{
    connect(&sweeps, &QTimer::timeout, this, [this] { sweep(); });
    sweeps.start(sweepIntervalMs);
    // The timer first fires after a whole interval, so the sweep at start-up is run by hand.
    sweep();
    if (!sqliteFile.isEmpty()) {
        // Watches the folder, not the file: /data/a.db gives /data, whose signal tells of entries
        // added or removed.
        folder.addPath(QFileInfo(sqliteFile).absolutePath());
        connect(&folder, &QFileSystemWatcher::directoryChanged, this, [this] { checkFiles(); });
    }
}

void Housekeeping::sweep()
{
    // The rules are worked out here and captured by value, so the job itself touches neither the
    // router nor this object.
    pool.run(QString(),
             [rules = SignInLimits::sweepRules(maxUnknownRecords, router.oldestLegacySession())](Storage &storage) {
                 // A held lock is met again at the next sweep; anything else is worth a line.
                 const StoreStatus swept = storage.sweep(rules);
                 if (swept == StoreStatus::Failed)
                     std::fprintf(stderr, "vadide-server: sweeping old records failed: %s\n",
                                  qPrintable(storage.lastError()));
             },
             {});
}

void Housekeeping::checkFiles()
{
    // Folder changes that come before the callback below clears the flag start no second look.
    if (checking)
        return;
    checking = true;
    pool.run(
        QString(), [](Storage &storage) { storage.filesIntact(); }, [this] { checking = false; });
}
