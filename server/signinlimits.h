// Limits on guessing passwords. Each account and each client address may fail a few sign-ins
// freely; after that every attempt must wait a delay that doubles with each further failure,
// and an attempt made sooner is refused (429) without a password check. An account's delay is
// capped at a minute, so an attacker cannot keep its owner out for long; an address's at an
// hour. A success clears the account's count, not the address's, so that an attacker's own
// account cannot reset the count of the address it guesses from. Counts are kept in the
// database, shared by every server process on it, and forgotten a day after their last failure.
#pragma once

#include "storage.h"

#include <QHostAddress>
#include <QString>

class SignInLimits {
public:
    // allowance: failures an account may have before attempts must wait; an address may have
    // four times as many, since several people may share one.
    SignInLimits(Storage &storage, int allowance);

    // Seconds until the next attempt for this e-mail from this address may be made (0: now).
    StoreStatus wait(const QString &email, const QHostAddress &address, qint64 &seconds);
    StoreStatus failed(const QString &email, const QHostAddress &address);
    StoreStatus succeeded(const QString &email);

private:
    struct Rule {
        int allowance;
        qint64 maxDelayMs;
    };
    StoreStatus waitFor(const QString &subject, const Rule &rule, qint64 now, qint64 &waitMs);

    Storage &storage;
    Rule account;
    Rule address;
};
