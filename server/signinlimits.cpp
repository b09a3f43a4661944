/*
 * Works out the keys and time limits under which failed sign-ins are counted; the counts
 * themselves are kept by Storage. attempt() reads the clock once and bundles both subjects, the
 * cut-off times and a callback that turns a count into a wait. sweepRules() derives its cut-offs
 * from the same constants, so clean-up and counting agree on what has expired.
 */
#include "signinlimits.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

const qint64 kFirstDelayMs = 1000;
const qint64 kAccountMaxDelayMs = 60 * 1000;
const qint64 kAddressMaxDelayMs = 5 * 60 * 1000;
const qint64 kForgetAfterMs = 24 * 60 * 60 * 1000;

} // namespace

SignInLimits::SignInLimits(int allowance)
    : account{allowance, kAccountMaxDelayMs}, address{4 * allowance, kAddressMaxDelayMs}
{
}

QString SignInLimits::accountSubject(const QString &email)
{
    const QByteArray digest = QCryptographicHash::hash(Storage::emailKey(email).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("account:") + QString::fromLatin1(digest.toHex());
}

QString SignInLimits::addressSubject(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // An IPv4-mapped IPv6 address converts too, so a client has one key whichever form its address
    // arrives in.
    if (isV4)
        return QStringLiteral("address:") + QHostAddress(v4).toString();
    Q_IPV6ADDR v6 = address.toIPv6Address();
    std::fill(std::begin(v6.c) + 8, std::end(v6.c), quint8(0));
    return QStringLiteral("address:%1/64").arg(QHostAddress(v6).toString());
}

// With an allowance of 5, the fifth failure asks for 1,000 ms, the sixth for 2,000, and the
// eleventh for 64,000, cut to 60,000 for an account. Time passed since lastFailure is taken off.
qint64 SignInLimits::waitFor(const Rule &rule, int failures, qint64 lastFailure, qint64 now)
{
    if (failures < rule.allowance)
        return 0;
    // Capped so that the shift below stays within 64 bits however high the count climbs.
    const int doublings = qMin(failures - rule.allowance, 30);
    const qint64 delay = qMin(kFirstDelayMs << doublings, rule.maxDelayMs);
    return qMax<qint64>(0, lastFailure + delay - now);
}

SignInAttempt SignInLimits::attempt(const QString &email, const QHostAddress &from,
                                    const QByteArray &deviceDigest) const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    SignInAttempt attempt;
    attempt.emailKey = Storage::emailKey(email);
    attempt.accountSubject = accountSubject(email);
    attempt.addressSubject = addressSubject(from);
    attempt.deviceDigest = deviceDigest;
    attempt.now = now;
    attempt.forgetBefore = now - kForgetAfterMs;
    attempt.devicesIssuedAfter = now - kDeviceLifetimeMs;
    // The rules are copied in, so the callback does not depend on this object's lifetime. Subject
    // 0 is the account, 1 the address.
    attempt.waitFor = [rules = std::array<Rule, 2>{account, address}, now](int subject, int failures,
                                                                           qint64 lastFailure) {
        return waitFor(rules[size_t(subject)], failures, lastFailure, now);
    };
    return attempt;
}

SweepRules SignInLimits::sweepRules(int maxUnknownRecords, const QString &legacySessionsBefore)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    SweepRules rules;
    rules.now = now;
    rules.forgetBefore = now - kForgetAfterMs;
    rules.devicesIssuedBefore = now - kDeviceLifetimeMs;
    rules.legacySessionsBefore = legacySessionsBefore;
    rules.maxUnknownRecords = maxUnknownRecords;
    return rules;
}
