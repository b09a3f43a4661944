// Accounts, their sign-in sessions and the records of failed sign-ins. Tokens are kept only as
// digests; e-mail addresses are matched by their case-folded key.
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
        QSqlQuery &exists = query(QStringLiteral("SELECT 1 FROM accounts WHERE email_key = ?"));
        exists.addBindValue(emailKey(account.email));
        if (!run(exists))
            return StoreStatus::Failed;
        if (exists.next())
            return StoreStatus::Exists;
        exists.finish();
        // An option left off the command line arrives as a null text, which SQL would store as NULL.
        QSqlQuery &q = query(
            QStringLiteral("INSERT INTO accounts (email, email_key, name, plan_label, included, password_hash,"
                           " created_at) VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?, ?)"));
        q.addBindValue(account.email.trimmed());
        q.addBindValue(emailKey(account.email));
        q.addBindValue(account.name);
        q.addBindValue(account.planLabel);
        q.addBindValue(account.included ? 1 : 0);
        q.addBindValue(passwordHash);
        q.addBindValue(now());
        if (run(q))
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
        QSqlQuery &end = query(
            QStringLiteral("DELETE FROM sessions WHERE account_id = (SELECT id FROM accounts WHERE email_key = ?)"));
        end.addBindValue(emailKey(email));
        return run(end) ? StoreStatus::Ok : StoreStatus::Failed;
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

StoreStatus Storage::passwordHash(const QString &email, qint64 &accountId, QString &hash)
{
    return attempt([&] {
        QSqlQuery &q = query(QStringLiteral("SELECT id, password_hash FROM accounts WHERE email_key = ?"));
        q.addBindValue(emailKey(email));
        if (!run(q))
            return StoreStatus::Failed;
        if (!q.next())
            return StoreStatus::NotFound;
        accountId = q.value(0).toLongLong();
        hash = q.value(1).toString();
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::addSession(qint64 accountId, const QByteArray &tokenDigest, const QString &expiredBefore)
{
    return transaction([&] {
        QSqlQuery &expired = query(QStringLiteral("DELETE FROM sessions WHERE created_at < ?"));
        expired.addBindValue(expiredBefore);
        if (!run(expired))
            return StoreStatus::Failed;
        QSqlQuery &q = query(
            QStringLiteral("INSERT INTO sessions (token_digest, account_id, created_at) VALUES (?, ?, ?)"));
        q.addBindValue(tokenDigest);
        q.addBindValue(accountId);
        q.addBindValue(now());
        return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus Storage::accountForToken(const QByteArray &tokenDigest, const QString &issuedAfter, Account &out)
{
    return attempt([&] {
        QSqlQuery &q = query(QStringLiteral("SELECT a.id, a.email, a.name, a.plan_label, a.included FROM sessions s"
                                            " JOIN accounts a ON a.id = s.account_id"
                                            " WHERE s.token_digest = ? AND s.created_at >= ?"));
        q.addBindValue(tokenDigest);
        q.addBindValue(issuedAfter);
        if (!run(q))
            return StoreStatus::Failed;
        if (!q.next())
            return StoreStatus::NotFound;
        out = accountAt(q);
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::signInFailures(const QString &subject, qint64 forgetBefore, int &failures, qint64 &lastFailure)
{
    return attempt([&] {
        QSqlQuery &q = query(QStringLiteral("SELECT failures, last_failure FROM sign_in_failures"
                                            " WHERE subject = ? AND last_failure >= ?"));
        q.addBindValue(subject);
        q.addBindValue(forgetBefore);
        if (!run(q))
            return StoreStatus::Failed;
        failures = q.next() ? q.value(0).toInt() : 0;
        lastFailure = failures > 0 ? q.value(1).toLongLong() : 0;
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::addSignInFailure(const QStringList &subjects, qint64 at, qint64 forgetBefore)
{
    return transaction([&] {
        for (const QString &subject : subjects) {
            QSqlQuery &q = query(
                QStringLiteral("INSERT INTO sign_in_failures (subject, failures, last_failure) VALUES (?, 1, ?)"
                               " ON CONFLICT(subject) DO UPDATE SET last_failure = excluded.last_failure,"
                               " failures = CASE WHEN sign_in_failures.last_failure < ? THEN 1 ELSE "
                               "sign_in_failures.failures + 1 END"));
            q.addBindValue(subject);
            q.addBindValue(at);
            q.addBindValue(forgetBefore);
            if (!run(q))
                return StoreStatus::Failed;
        }
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::clearSignInFailures(const QString &subject)
{
    return transaction([&] {
        QSqlQuery &q = query(QStringLiteral("DELETE FROM sign_in_failures WHERE subject = ?"));
        q.addBindValue(subject);
        return run(q) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}
