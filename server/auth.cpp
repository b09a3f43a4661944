// Sign-in: e-mail and password for a new bearer token. Every failure, unknown address or wrong
// password, gets the same answer after the same Argon2id work, so neither text nor timing tells
// which addresses have accounts.
#include "credentials.h"
#include "resources.h"
#include "router.h"

void addAuthRoutes(Router &router, Storage &storage)
{
    router.add(Router::Method::Post, QStringLiteral("/api/auth/native-login"), Router::Access::Public,
               Router::Body::JsonObject, [&router, &storage](const Router::Call &call) {
                   const QJsonValue email = call.body.value(QLatin1String("email"));
                   const QJsonValue password = call.body.value(QLatin1String("password"));
                   if (!email.isString() || !password.isString())
                       return Router::error(Router::Status::BadRequest,
                                            QStringLiteral("Send \"email\" and \"password\" as text."));
                   const QByteArray secret = password.toString().toUtf8();
                   const auto refused = [] {
                       return Router::error(Router::Status::Unauthorized,
                                            QStringLiteral("Incorrect email or password."));
                   };

                   qint64 accountId = 0;
                   QString hash;
                   const StoreStatus found = storage.passwordHash(email.toString(), accountId, hash);
                   if (found == StoreStatus::NotFound) {
                       Credentials::verifyNothing(secret);
                       return refused();
                   }
                   if (found != StoreStatus::Ok)
                       return router.storeFailure(found);
                   if (!Credentials::verifyPassword(hash, secret))
                       return refused();

                   const QString token = Credentials::newToken();
                   const StoreStatus saved = storage.addSession(accountId, Credentials::tokenDigest(token));
                   if (saved != StoreStatus::Ok)
                       return router.storeFailure(saved);
                   return Router::reply({{QStringLiteral("token"), token}});
               });
}
