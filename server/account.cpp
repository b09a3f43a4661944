// The signed-in account's details, the newest desktop client version and where to download it.
// Download addresses come from a fixed table, so no request text ever becomes part of a path.
#include "resources.h"
#include "router.h"

#include <QUrl>

namespace {

// One row of the download table: app is compared with the last part of the request path, and
// package begins the archive's file name. Both are read as Latin-1, so keep them to plain ASCII.
struct Download {
    const char *app;
    const char *package;
};

// A further application becomes downloadable by a row here alone, since the handler below walks
// the whole table.
const Download kDownloads[] = {
    {"sheets", "vadide"},
};

} // namespace

// Two handlers each capture latestVersion by value, so they do not depend on the caller's string
// staying alive, and they go on answering with the version given here.
void addAccountRoutes(Router &router, const QString &latestVersion)
{
    using Access = Router::Access;
    using Body = Router::Body;
    using Method = Router::Method;
    using Status = Router::Status;

    router.add(Method::Get, QStringLiteral("/api/me"), Access::SignedIn, Body::None, [](const Router::Call &call) {
        const Account &account = call.account;
        return Router::reply({
            {QStringLiteral("user"),
             QJsonObject{{QStringLiteral("name"), account.name}, {QStringLiteral("email"), account.email}}},
            {QStringLiteral("plan_label"), account.planLabel},
            {QStringLiteral("zentoria"), QJsonObject{{QStringLiteral("included"), account.included}}},
        });
    });

    router.add(Method::Get, QStringLiteral("/api/updates"), Access::SignedIn, Body::None,
               [latestVersion](const Router::Call &call) {
                   // The app name only has to be present: it is not looked up in kDownloads, and
                   // every application gets the same version number.
                   if (Router::queryValue(call, QStringLiteral("client")) != QLatin1String("qt")
                       || Router::queryValue(call, QStringLiteral("app")).isEmpty())
                       return Router::error(Status::BadRequest, QStringLiteral("Ask with ?client=qt&app=NAME."));
                   return Router::reply({{QStringLiteral("version"), latestVersion}});
               });

    router.add(Method::Post, QStringLiteral("/api/download/qt/<arg>"), Access::SignedIn, Body::None,
               [latestVersion](const Router::Call &call) {
                   for (const Download &download : kDownloads) {
                       if (call.arg == QLatin1String(download.app)) {
                           // With version 1.4.0, "sheets" gives "vadide-1.4.0.tar.gz". Both
                           // markers are filled by one arg() call, so a "%1" inside the version
                           // would not be replaced in turn.
                           const QString file = QStringLiteral("%1-%2.tar.gz")
                                                    .arg(QLatin1String(download.package), latestVersion);
                           // Encoding keeps the file name a single path segment: a "/" in the
                           // version becomes "%2F" and a "+" becomes "%2B", while letters, digits,
                           // "-" and "." stay as they are.
                           return Router::reply({{QStringLiteral("url"),
                                                  QStringLiteral("/downloads/")
                                                      + QString::fromLatin1(QUrl::toPercentEncoding(file))}});
                       }
                   }
                   return Router::error(Status::NotFound,
                                        QStringLiteral("There is no desktop download for this application."));
               });

    // The download address opens in the user's browser: say plainly why no package comes.
    router.add(Method::Get, QStringLiteral("/downloads/<arg>"), Access::Public, Body::None, [](const Router::Call &) {
        return Router::error(Status::NotFound,
                             QStringLiteral("This local service keeps no client packages; build the "
                                            "new version from its source."));
    });
}
