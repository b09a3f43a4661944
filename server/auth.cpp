// Sign-in: e-mail and password for a new bearer token. Every failure, unknown address or wrong
// password, gets the same answer after the same Argon2id work, so neither text nor timing tells
// which addresses have accounts. The attempt is checked against the sign-in limits and counted in
// one step on a database worker before any of that work; the check runs on the password pool and
// the answer comes later. A success also gives the device a token of its own ("device_token"):
// presented with a later sign-in of the same account, it spares that sign-in the address's limit.
// A storage fault is a 500 (a held lock a 503), never taken for a wrong password.
#include "credentials.h"
#include "databasepool.h"
#include "passwordpool.h"
#include "resources.h"
#include "router.h"
#include "signinlimits.h"

#include <cstdio>

namespace {

QHttpServerResponse tooSoon(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 999) / 1000;
    const QString when = seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    QHttpServerResponse response = Router::error(
        Router::Status::TooManyRequests, QStringLiteral("Too many failed sign-ins. Try again in %1.").arg(when));
    response.setHeader("Retry-After", QByteArray::number(seconds));
    return response;
}

QHttpServerResponse busySigningIn()
{
    QHttpServerResponse busy = Router::error(Router::Status::ServiceUnavailable,
                                             QStringLiteral("The server is busy signing others in. Try again in a "
                                                            "moment."));
    busy.setHeader("Retry-After", "1");
    return busy;
}

// The answer of a storage call made on a worker, carried back to the serving thread.
using Refusal = std::shared_ptr<std::optional<QHttpServerResponse>>;

} // namespace

void addAuthRoutes(Router &router, PasswordPool &passwords, const SignInLimits &limits)
{
    router.addDeferred(
        Router::Method::Post, QStringLiteral("/api/auth/native-login"), Router::Access::Public,
        Router::Body::JsonObject, [&router, &passwords, &limits](const Router::Call &call, const Router::Reply &reply) {
            const QJsonValue emailValue = call.body.value(QLatin1String("email"));
            const QJsonValue password = call.body.value(QLatin1String("password"));
            const QJsonValue device = call.body.value(QLatin1String("device_token"));
            if (!emailValue.isString() || !password.isString() || !(device.isUndefined() || device.isString()))
                return reply(Router::error(Router::Status::BadRequest,
                                           QStringLiteral("Send \"email\" and \"password\" as text, and "
                                                          "\"device_token\", if at all, as text.")));
            const QString email = emailValue.toString();
            if (email.toUtf8().size() > Credentials::kMaxEmailBytes)
                return reply(Router::error(
                    Router::Status::BadRequest,
                    QStringLiteral("An e-mail address has at most %1 characters.").arg(Credentials::kMaxEmailBytes)));
            if (passwords.isBusy())
                return reply(busySigningIn());

            const QByteArray presentedDevice = device.isString() ? Credentials::tokenDigest(device.toString())
                                                                 : QByteArray();
            const SignInAttempt attempt = limits.attempt(email, call.client, presentedDevice);
            auto reservation = std::make_shared<SignInReservation>();
            const Refusal refused = std::make_shared<std::optional<QHttpServerResponse>>();
            // Keyed by the address, so that a flood from one address holds up one worker's share.
            router.database().run(
                attempt.addressSubject,
                [attempt, reservation, refused](Storage &storage) {
                    const StoreStatus reserved = storage.reserveSignIn(attempt, *reservation);
                    if (reserved != StoreStatus::Ok)
                        *refused = Router::storeFailure(reserved, storage);
                },
                [=, &router, &passwords] {
                    if (*refused)
                        return reply(std::move(**refused));
                    if (reservation->waitMs > 0)
                        return reply(tooSoon(reservation->waitMs));
                    if (reservation->accountId != 0 && !Credentials::isWellFormedHash(reservation->passwordHash)) {
                        std::fprintf(stderr, "vadide-server: the stored password hash of account %lld is damaged\n",
                                     reservation->accountId);
                        return reply(Router::error(Router::Status::InternalServerError,
                                                   QStringLiteral("The server's record of this account is damaged. "
                                                                  "Ask its administrator to set a new password.")));
                    }
                    passwords.verify(
                        reservation->passwordHash, password.toString().toUtf8(), [=, &router](bool matches) {
                            if (!matches)
                                return reply(Router::error(Router::Status::Unauthorized,
                                                           QStringLiteral("Incorrect email or password.")));
                            const QString token = Credentials::newToken();
                            const QString deviceToken = Credentials::newToken();
                            SignInSuccess success;
                            success.accountId = reservation->accountId;
                            success.accountSubject = attempt.accountSubject;
                            success.reservation = *reservation;
                            if (reservation->addressCounted)
                                success.addressSubject = attempt.addressSubject;
                            success.tokenDigest = Credentials::tokenDigest(token);
                            success.now = attempt.now;
                            success.expiresAt = router.expiryOfNewToken();
                            success.deviceDigest = Credentials::tokenDigest(deviceToken);
                            success.presentedDevice = presentedDevice;
                            success.devicesPerAccount = SignInLimits::kDevicesPerAccount;
                            router.database().run(
                                QStringLiteral("account:%1").arg(success.accountId),
                                [success, refused](Storage &storage) {
                                    const StoreStatus saved = storage.completeSignIn(success);
                                    if (saved != StoreStatus::Ok)
                                        *refused = Router::storeFailure(saved, storage);
                                },
                                [refused, reply, token, deviceToken] {
                                    if (*refused)
                                        return reply(std::move(**refused));
                                    reply(Router::reply({{QStringLiteral("token"), token},
                                                         {QStringLiteral("device_token"), deviceToken}}));
                                });
                        });
                });
        });
}
