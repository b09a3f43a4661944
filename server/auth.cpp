// Sign-in: e-mail and password for a new bearer token. Every failure, unknown address or wrong
// password, gets the same answer after the same Argon2id work, so neither text nor timing tells
// which addresses have accounts. The work runs on the password pool and the answer comes later;
// attempts past the sign-in limits are refused before any of it. A storage fault is a 500,
// never taken for a wrong password.
#include "credentials.h"
#include "passwordpool.h"
#include "resources.h"
#include "router.h"
#include "signinlimits.h"

#include <cstdio>

namespace {

QHttpServerResponse tooSoon(qint64 seconds)
{
    const QString when = seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    QHttpServerResponse response = Router::error(
        Router::Status::TooManyRequests, QStringLiteral("Too many failed sign-ins. Try again in %1.").arg(when));
    response.setHeader("Retry-After", QByteArray::number(seconds));
    return response;
}

} // namespace

void addAuthRoutes(Router &router, Storage &storage, PasswordPool &passwords, SignInLimits &limits)
{
    router.addDeferred(
        Router::Method::Post, QStringLiteral("/api/auth/native-login"), Router::Access::Public,
        Router::Body::JsonObject,
        [&router, &storage, &passwords, &limits](const Router::Call &call, const Router::Reply &reply) {
            const QJsonValue emailValue = call.body.value(QLatin1String("email"));
            const QJsonValue password = call.body.value(QLatin1String("password"));
            if (!emailValue.isString() || !password.isString())
                return reply(Router::error(Router::Status::BadRequest,
                                           QStringLiteral("Send \"email\" and \"password\" as text.")));
            const QString email = emailValue.toString();
            const QHostAddress from = call.request.remoteAddress();

            qint64 waitSeconds = 0;
            const StoreStatus limited = limits.wait(email, from, waitSeconds);
            if (limited != StoreStatus::Ok)
                return reply(router.storeFailure(limited));
            if (waitSeconds > 0)
                return reply(tooSoon(waitSeconds));
            if (passwords.isBusy()) {
                QHttpServerResponse busy = Router::error(
                    Router::Status::ServiceUnavailable,
                    QStringLiteral("The server is busy signing others in. Try again in a moment."));
                busy.setHeader("Retry-After", "1");
                return reply(std::move(busy));
            }

            qint64 accountId = 0;
            QString hash;
            const StoreStatus found = storage.passwordHash(email, accountId, hash);
            if (found != StoreStatus::Ok && found != StoreStatus::NotFound)
                return reply(router.storeFailure(found));
            if (found == StoreStatus::Ok && !Credentials::isWellFormedHash(hash)) {
                std::fprintf(stderr, "vadide-server: the stored password hash of account %lld is damaged\n", accountId);
                return reply(Router::error(Router::Status::InternalServerError,
                                           QStringLiteral("The server's record of this account is damaged. Ask its "
                                                          "administrator to set a new password.")));
            }
            passwords.verify(hash, password.toString().toUtf8(), [=, &router, &storage, &limits](bool matches) {
                if (!matches) {
                    const StoreStatus counted = limits.failed(email, from);
                    if (counted != StoreStatus::Ok)
                        return reply(router.storeFailure(counted));
                    return reply(Router::error(Router::Status::Unauthorized,
                                               QStringLiteral("Incorrect email or password.")));
                }
                const QString token = Credentials::newToken();
                StoreStatus saved = limits.succeeded(email);
                if (saved == StoreStatus::Ok)
                    saved = storage.addSession(accountId, Credentials::tokenDigest(token), router.oldestValidSession());
                if (saved != StoreStatus::Ok)
                    return reply(router.storeFailure(saved));
                reply(Router::reply({{QStringLiteral("token"), token}}));
            });
        });
}
