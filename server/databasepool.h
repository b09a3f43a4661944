// Database work off the serving thread. A few worker threads each hold a connection of their own
// (a Storage opened beside the one the start-up checks opened); a job runs on whichever worker is
// free and its answer comes back to the serving thread as a queued call. So a statement that waits
// (for a row another process holds, for a slow disk) holds up one worker, never the requests that
// need no database. Jobs may carry a key (an account, a client address): at most half the workers
// run jobs of one key at once, so requests that all wait on one account's lock leave the other
// half to everyone else.
#pragma once

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QThread;
class Storage;

class DatabasePool : public QObject {
public:
    using Work = std::function<void(Storage &)>;
    using Done = std::function<void()>;

    explicit DatabasePool(int connections);
    ~DatabasePool() override;
    DatabasePool(const DatabasePool &) = delete;
    DatabasePool &operator=(const DatabasePool &) = delete;

    // Opens every worker's connection beside first, which the start-up checks opened; false,
    // with error set, when one could not be opened.
    bool open(const Storage &first, QString &error);

    // Runs work with a worker's storage, then done (if any) on this object's thread. An empty key
    // is no key.
    void run(const QString &key, Work work, Done done);

private:
    struct Job {
        QString key;
        Work work;
        Done done;
    };

    void serve(const Storage &first);
    // The first waiting job whose key is not at its limit, or the end; called with the mutex held.
    std::deque<Job>::iterator nextRunnable();

    const int connections;
    const int perKey;
    std::vector<std::unique_ptr<QThread>> workers;
    QMutex mutex;
    QWaitCondition changed;
    std::deque<Job> waiting;
    std::map<QString, int> running; // jobs running per key, keys with none left out
    bool stopping = false;
    int opened = 0;
    QString openError;
};
