// Limits on guessing passwords. Each account and each client address may fail a few sign-ins
// freely; after that every attempt must wait a delay that doubles with each further failure, and
// an attempt made sooner is refused (429) without a password check. An attempt is counted as
// failed before its password is checked, in one step with the check of its counts
// (Storage::reserveSignIn), so attempts sent at once are each counted before the next is let
// through: N attempts count as N, whatever the timing. An attempt whose password matches takes
// back what it added to the address's count and clears the account's, so an attacker's own
// account cannot reset the count of the address it guesses from. Delays are capped (a minute for
// an account, five for an address): the limits slow guessing and never lock anyone out for long.
// A sign-in that presents a device token the account was given on an earlier successful sign-in
// on that device is spared the address's count, so people behind one NAT or proxy go on signing
// in while someone else there guesses. Counts are kept in the database, shared by every server
// process on it, and forgotten a day after their last failure.
#pragma once

#include "storage.h"

#include <QHostAddress>
#include <QString>

class SignInLimits {
public:
    // Device tokens last this long from the sign-in that issued them; an account keeps its newest few.
    static constexpr qint64 kDeviceLifetimeMs = 90LL * 24 * 60 * 60 * 1000;
    static constexpr int kDevicesPerAccount = 32;

    // allowance: failures an account may have before attempts must wait; an address may have
    // four times as many, since several people may share one.
    explicit SignInLimits(int allowance);

    // The attempt as Storage::reserveSignIn counts it, at the present time.
    SignInAttempt attempt(const QString &email, const QHostAddress &from, const QByteArray &deviceDigest) const;
    // What the periodic sweep removes, at the present time.
    static SweepRules sweepRules(int maxUnknownRecords, const QString &legacySessionsBefore);

    // A fixed-size key for an e-mail address's count, whatever the address's length.
    static QString accountSubject(const QString &email);
    // One host holds a whole IPv6 /64, so guesses from it count together.
    static QString addressSubject(const QHostAddress &address);

private:
    struct Rule {
        int allowance;
        qint64 maxDelayMs;
    };
    static qint64 waitFor(const Rule &rule, int failures, qint64 lastFailure, qint64 now);

    Rule account;
    Rule address;
};
