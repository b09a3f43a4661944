#include "passwordpool.h"

#include "credentials.h"

#include <QThread>

namespace {

// A check that waits behind this many others per worker would take seconds to start.
const int kWaitingPerWorker = 32;

} // namespace

PasswordPool::PasswordPool()
{
    // One core stays with the serving thread, which also gets the scheduler's preference.
    workers.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
    workers.setThreadPriority(QThread::LowPriority);
}

PasswordPool::~PasswordPool()
{
    workers.waitForDone();
}

bool PasswordPool::isBusy() const
{
    return waiting.load() >= kWaitingPerWorker * workers.maxThreadCount();
}

void PasswordPool::verify(const QString &hash, const QByteArray &password, std::function<void(bool)> done)
{
    ++waiting;
    workers.start([this, hash, password, done = std::move(done)] {
        bool matches = false;
        if (hash.isEmpty())
            Credentials::verifyNothing(password);
        else
            matches = Credentials::verifyPassword(hash, password);
        --waiting;
        QMetaObject::invokeMethod(
            this, [done, matches] { done(matches); }, Qt::QueuedConnection);
    });
}
