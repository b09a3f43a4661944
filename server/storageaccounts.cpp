// Accounts, their sign-in sessions, device tokens and the records of failed sign-ins. Tokens are
// kept only as digests; e-mail addresses are matched by their case-folded key. A session carries
// the expiry it was issued with, so a server started later with another lifetime changes none.
#include "storage.h"

#include "dialect.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Reads an account from a row whose first columns are id, email, name, plan_label, included.
Account accountAt(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toBool()};
}

} // namespace

QString Storage::emailKey(const QString &email)
{
    return email.trimmed().toCaseFolded();
}

StoreStatus Storage::addAccount(const Account &account, const QString &passwordHash)
{
    return transaction([&] {
        QSqlQuery *exists = select(QStringLiteral("SELECT 1 FROM accounts WHERE email_key = ?"),
                                   {emailKey(account.email)});
        if (!exists)
            return StoreStatus::Failed;
        if (exists->next())
            return StoreStatus::Exists;
        exists->finish();
        // An option left off the command line arrives as a null text, which SQL would store as NULL.
        if (run(QStringLiteral("INSERT INTO accounts (email, email_key, name, plan_label, included, password_hash,"
                               " created_at) VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?, ?)"),
                {account.email.trimmed(), emailKey(account.email), account.name, account.planLabel,
                 account.included ? 1 : 0, passwordHash, now()}))
            return StoreStatus::Ok;
        // Another process added the same address since the check above.
        return errorCode == kUniqueViolation ? StoreStatus::Exists : StoreStatus::Failed;
    });
}

StoreStatus Storage::setPassword(const QString &email, const QString &passwordHash)
{
    return transaction([&] {
        QSqlQuery &q = query(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE email_key = ?"));
        q.addBindValue(passwordHash);
        q.addBindValue(emailKey(email));
        if (!run(q))
            return StoreStatus::Failed;
        if (q.numRowsAffected() == 0)
            return StoreStatus::NotFound;
        // Device tokens go too: each marks a device where the old password was typed.
        for (const QLatin1String table : {QLatin1String("sessions"), QLatin1String("devices")}) {
            if (!run(QStringLiteral("DELETE FROM %1 WHERE account_id = (SELECT id FROM accounts WHERE email_key = ?)")
                         .arg(table),
                     {emailKey(email)}))
                return StoreStatus::Failed;
        }
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::accounts(QList<Account> &out)
{
    return attempt([&] {
        out.clear();
        QSqlQuery &q = query(
            QStringLiteral("SELECT id, email, name, plan_label, included FROM accounts ORDER BY email_key"));
        if (!run(q))
            return StoreStatus::Failed;
        while (q.next())
            out.append(accountAt(q));
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::accountForToken(const QByteArray &tokenDigest, qint64 now, const QString &legacyIssuedAfter,
                                     Account &out)
{
    return attempt([&] {
        QSqlQuery *q = select(QStringLiteral("SELECT a.id, a.email, a.name, a.plan_label, a.included FROM sessions s"
                                             " JOIN accounts a ON a.id = s.account_id WHERE s.token_digest = ? AND"
                                             " (s.expires_at > ? OR (s.expires_at IS NULL AND s.created_at >= ?))"),
                              {tokenDigest, now, legacyIssuedAfter});
        if (!q)
            return StoreStatus::Failed;
        if (!q->next())
            return StoreStatus::NotFound;
        out = accountAt(*q);
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::reserveSignIn(const SignInAttempt &attempt, SignInReservation &out)
{
    const StoreStatus status = transaction([&] {
        out = {};
        QSqlQuery *account = select(QStringLiteral("SELECT id, password_hash FROM accounts WHERE email_key = ?"),
                                    {attempt.emailKey});
        if (!account)
            return StoreStatus::Failed;
        if (account->next()) {
            out.accountId = account->value(0).toLongLong();
            out.passwordHash = account->value(1).toString();
        }
        account->finish();

        bool knownDevice = false;
        if (out.accountId != 0 && !attempt.deviceDigest.isEmpty()) {
            QSqlQuery *device = select(QStringLiteral("SELECT 1 FROM devices WHERE token_digest = ? AND"
                                                      " account_id = ? AND issued_at >= ?"),
                                       {attempt.deviceDigest, out.accountId, attempt.devicesIssuedAfter});
            if (!device)
                return StoreStatus::Failed;
            knownDevice = device->next();
            device->finish();
        }
        out.addressCounted = !knownDevice;

        QStringList subjects{attempt.accountSubject};
        if (out.addressCounted)
            subjects << attempt.addressSubject;
        QList<int> counts;
        for (int i = 0; i < subjects.size(); ++i) {
            // The row is made first, so that the lock below holds even for a subject's first
            // failure, and two attempts at once cannot both read it as missing.
            if (!run(QStringLiteral("INSERT INTO sign_in_failures (subject, failures, last_failure) VALUES (?, 0, 0)"
                                    " ON CONFLICT(subject) DO NOTHING"),
                     {subjects[i]}))
                return StoreStatus::Failed;
            QSqlQuery *read = select(
                QStringLiteral("SELECT failures, last_failure FROM sign_in_failures WHERE subject = ?")
                    + dialect().lockRow,
                {subjects[i]});
            if (!read || !read->next())
                return StoreStatus::Failed;
            const qint64 last = read->value(1).toLongLong();
            const int failures = last < attempt.forgetBefore ? 0 : read->value(0).toInt();
            read->finish();
            counts << failures;
            if (i == 1)
                out.addressLastBefore = last;
            out.waitMs = qMax(out.waitMs, attempt.waitFor(i, failures, last));
        }
        if (out.waitMs > 0)
            return StoreStatus::Stale; // nothing is counted for an attempt refused unchecked

        out.accountFailures = counts[0] + 1;
        out.addressFailures = out.addressCounted ? counts[1] + 1 : 0;
        for (int i = 0; i < subjects.size(); ++i) {
            if (!run(QStringLiteral("UPDATE sign_in_failures SET failures = ?, last_failure = ?, of_account = ?"
                                    " WHERE subject = ?"),
                     {counts[i] + 1, attempt.now, i == 0 && out.accountId != 0 ? 1 : 0, subjects[i]}))
                return StoreStatus::Failed;
        }
        return StoreStatus::Ok;
    });
    return status == StoreStatus::Stale ? StoreStatus::Ok : status;
}

StoreStatus Storage::completeSignIn(const SignInSuccess &success)
{
    return transaction([&] {
        // Failures up to this attempt's are cleared; those of attempts reserved since stay.
        const SignInReservation &reserved = success.reservation;
        bool ok = run(QStringLiteral("DELETE FROM sign_in_failures WHERE subject = ? AND failures <= ?"),
                      {success.accountSubject, reserved.accountFailures})
            && run(QStringLiteral("UPDATE sign_in_failures SET failures = failures - ? WHERE subject = ?"
                                  " AND failures > ?"),
                   {reserved.accountFailures, success.accountSubject, reserved.accountFailures});
        // As if this attempt had never been counted against the address: when no attempt came
        // since, its delay runs from its failure before this one again.
        if (ok && !success.addressSubject.isEmpty())
            ok = run(QStringLiteral("UPDATE sign_in_failures SET failures = failures - 1, last_failure ="
                                    " CASE WHEN failures = ? THEN ? ELSE last_failure END WHERE subject = ?"
                                    " AND failures > 0"),
                     {reserved.addressFailures, reserved.addressLastBefore, success.addressSubject});
        ok = ok
            && run(QStringLiteral("INSERT INTO sessions (token_digest, account_id, created_at, expires_at)"
                                  " VALUES (?, ?, ?, ?)"),
                   {success.tokenDigest, success.accountId, now(), success.expiresAt});
        // The device's new token replaces the one it showed; the account keeps its newest few.
        if (ok && !success.presentedDevice.isEmpty())
            ok = run(QStringLiteral("DELETE FROM devices WHERE token_digest = ? AND account_id = ?"),
                     {success.presentedDevice, success.accountId});
        ok = ok
            && run(QStringLiteral("INSERT INTO devices (token_digest, account_id, issued_at) VALUES (?, ?, ?)"),
                   {success.deviceDigest, success.accountId, success.now})
            && run(QStringLiteral("DELETE FROM devices WHERE account_id = ? AND token_digest NOT IN"
                                  " (SELECT token_digest FROM devices WHERE account_id = ?"
                                  " ORDER BY issued_at DESC LIMIT ?)"),
                   {success.accountId, success.accountId, success.devicesPerAccount});
        return ok ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus Storage::sweep(const SweepRules &rules)
{
    return transaction([&] {
        if (!run(QStringLiteral("DELETE FROM sign_in_failures WHERE last_failure < ?"), {rules.forgetBefore}))
            return StoreStatus::Failed;
        // Counts of e-mail addresses without an account, and of client addresses, come as fast as
        // anyone can send sign-ins: past the cap the oldest go, which keeps the newest (those that
        // limit a guesser now) and the table's size bounded.
        QSqlQuery *cutoff = select(QStringLiteral("SELECT last_failure, subject FROM sign_in_failures WHERE"
                                                  " of_account = 0 ORDER BY last_failure DESC, subject DESC"
                                                  " LIMIT 1 OFFSET ?"),
                                   {rules.maxUnknownRecords});
        if (!cutoff)
            return StoreStatus::Failed;
        if (cutoff->next()) {
            // The first record past the cap, and every one after it in the same order: a flood
            // stores many in one millisecond, so the time alone would take too many.
            const qint64 time = cutoff->value(0).toLongLong();
            const QString subject = cutoff->value(1).toString();
            cutoff->finish();
            if (!run(QStringLiteral("DELETE FROM sign_in_failures WHERE of_account = 0 AND (last_failure < ? OR"
                                    " (last_failure = ? AND subject <= ?))"),
                     {time, time, subject}))
                return StoreStatus::Failed;
        }
        const bool ok = run(QStringLiteral("DELETE FROM devices WHERE issued_at < ?"), {rules.devicesIssuedBefore})
            && run(QStringLiteral("DELETE FROM sessions WHERE expires_at <= ? OR (expires_at IS NULL AND"
                                  " created_at < ?)"),
                   {rules.now, rules.legacySessionsBefore});
        return ok ? StoreStatus::Ok : StoreStatus::Failed;
    });
}
