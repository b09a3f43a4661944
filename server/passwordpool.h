// Argon2id checks off the thread that serves requests. Each check takes a quarter of a second
// of one core and 64 MiB; on the serving thread every other request would wait behind it. The
// checks run on a few low-priority worker threads, and each answer comes back to the serving
// thread as a queued call, so the request that asked is answered later while others go on.
#pragma once

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>

class PasswordPool : public QObject {
public:
    PasswordPool();
    ~PasswordPool() override;

    // True when so many checks wait that a new one would wait longer than a client should.
    bool isBusy() const;

    // Calls done(whether password matches hash) on this object's thread. An empty hash spends
    // the time of one check and answers false, so an unknown e-mail costs what a known one does.
    void verify(const QString &hash, const QByteArray &password, std::function<void(bool)> done);

private:
    QThreadPool workers;
    std::atomic<int> waiting{0};
};
