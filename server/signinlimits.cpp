#include "signinlimits.h"

#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace {

const qint64 kFirstDelayMs = 1000;
const qint64 kAccountMaxDelayMs = 60 * 1000;
const qint64 kAddressMaxDelayMs = 60 * 60 * 1000;
const qint64 kForgetAfterMs = 24 * 60 * 60 * 1000;

QString accountSubject(const QString &email)
{
    return QStringLiteral("account:") + Storage::emailKey(email);
}

// One host holds a whole IPv6 /64, so guesses from it count together.
QString addressSubject(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QStringLiteral("address:") + QHostAddress(v4).toString();
    Q_IPV6ADDR v6 = address.toIPv6Address();
    std::fill(std::begin(v6.c) + 8, std::end(v6.c), quint8(0));
    return QStringLiteral("address:%1/64").arg(QHostAddress(v6).toString());
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

SignInLimits::SignInLimits(Storage &storage, int allowance)
    : storage(storage), account{allowance, kAccountMaxDelayMs}, address{4 * allowance, kAddressMaxDelayMs}
{
}

StoreStatus SignInLimits::waitFor(const QString &subject, const Rule &rule, qint64 now, qint64 &waitMs)
{
    int failures = 0;
    qint64 last = 0;
    const StoreStatus status = storage.signInFailures(subject, now - kForgetAfterMs, failures, last);
    if (status != StoreStatus::Ok || failures < rule.allowance)
        return status;
    const int doublings = qMin(failures - rule.allowance, 30);
    const qint64 delay = qMin(kFirstDelayMs << doublings, rule.maxDelayMs);
    waitMs = qMax(waitMs, last + delay - now);
    return StoreStatus::Ok;
}

StoreStatus SignInLimits::wait(const QString &email, const QHostAddress &from, qint64 &seconds)
{
    const qint64 now = nowMs();
    qint64 waitMs = 0;
    StoreStatus status = waitFor(accountSubject(email), account, now, waitMs);
    if (status == StoreStatus::Ok)
        status = waitFor(addressSubject(from), address, now, waitMs);
    seconds = waitMs > 0 ? (waitMs + 999) / 1000 : 0;
    return status;
}

StoreStatus SignInLimits::failed(const QString &email, const QHostAddress &from)
{
    const qint64 now = nowMs();
    return storage.addSignInFailure({accountSubject(email), addressSubject(from)}, now, now - kForgetAfterMs);
}

StoreStatus SignInLimits::succeeded(const QString &email)
{
    const QString subject = accountSubject(email);
    int failures = 0;
    qint64 last = 0;
    const qint64 now = nowMs();
    // Most sign-ins follow no failure: they need no write.
    const StoreStatus status = storage.signInFailures(subject, now - kForgetAfterMs, failures, last);
    if (status != StoreStatus::Ok || failures == 0)
        return status;
    return storage.clearSignInFailures(subject);
}
