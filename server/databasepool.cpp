/*
 * Runs queued jobs on a fixed set of threads that share one queue, one mutex and one wait
 * condition. open() starts the threads and waits for their connections; run() then appends jobs,
 * and serve() takes each one out under the lock, works on it unlocked and posts its done callback
 * to the pool's own thread. That thread needs a running event loop, or the callbacks are not
 * delivered.
 */
#include "databasepool.h"

#include "storage.h"

#include <QThread>

// Five connections allow two jobs of one key at once; a single connection still allows one, or
// keyed jobs would never start.
DatabasePool::DatabasePool(int connections) : connections(qMax(1, connections)), perKey(qMax(1, connections / 2)) {}

DatabasePool::~DatabasePool()
{
    {
        const QMutexLocker lock(&mutex);
        stopping = true;
        // Jobs not yet started are dropped and their done callbacks never run; those already
        // running are waited for below.
        waiting.clear();
    }
    changed.wakeAll();
    for (const auto &worker : workers)
        worker->wait();
}

bool DatabasePool::open(const Storage &first, QString &error)
{
    for (int i = 0; i < connections; ++i) {
        workers.emplace_back(QThread::create([this, &first] { serve(first); }));
        workers.back()->start();
    }
    QMutexLocker lock(&mutex);
    while (opened < connections && openError.isEmpty())
        changed.wait(&mutex);
    error = openError;
    return error.isEmpty();
}

void DatabasePool::run(const QString &key, Work work, Done done)
{
    {
        const QMutexLocker lock(&mutex);
        waiting.push_back({key, std::move(work), std::move(done)});
    }
    changed.wakeAll();
}

std::deque<DatabasePool::Job>::iterator DatabasePool::nextRunnable()
{
    // Oldest first, but a job at its limit is passed over: with perKey 2 and two "a" jobs running,
    // a queue of a, b yields b.
    for (auto job = waiting.begin(); job != waiting.end(); ++job) {
        if (job->key.isEmpty())
            return job;
        const auto count = running.find(job->key);
        if (count == running.end() || count->second < perKey)
            return job;
    }
    return waiting.end();
}

void DatabasePool::serve(const Storage &first)
{
    // A connection belongs to the thread that opened it: each worker opens its own.
    Storage storage;
    const bool ok = storage.openBeside(first);
    {
        const QMutexLocker lock(&mutex);
        if (ok)
            ++opened;
        else if (openError.isEmpty())
            openError = storage.lastError();
    }
    changed.wakeAll();
    if (!ok)
        return;

    QMutexLocker lock(&mutex);
    for (;;) {
        auto next = waiting.end();
        while (!stopping && (next = nextRunnable()) == waiting.end())
            changed.wait(&mutex);
        if (stopping)
            return;
        Job job = std::move(*next);
        // The iterator is valid only because the mutex has been held since nextRunnable() found
        // it.
        waiting.erase(next);
        if (!job.key.isEmpty())
            ++running[job.key];
        lock.unlock();

        job.work(storage);
        if (job.done)
            QMetaObject::invokeMethod(this, std::move(job.done), Qt::QueuedConnection);

        lock.relock();
        if (!job.key.isEmpty()) {
            if (--running[job.key] == 0)
                running.erase(job.key);
            changed.wakeAll(); // a job of this key may have waited for its turn
        }
    }
}
