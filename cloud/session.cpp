#include "session.h"

#include <QNetworkRequest>
#include <QUrl>

#ifndef VADIDE_DEFAULT_API
#define VADIDE_DEFAULT_API "https://api.zentoria.com"
#endif

QString Session::token;

QString Session::apiBase()
{
    QString base = qEnvironmentVariableIsSet("ZENTORIA_API")
        ? qEnvironmentVariable("ZENTORIA_API")
        : QStringLiteral(VADIDE_DEFAULT_API);
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QByteArray Session::bearer()
{
    if (token.isEmpty())
        return {};
    return "Bearer " + token.toUtf8();
}

QNetworkRequest Session::authReq(const QUrl &url)
{
    QNetworkRequest req(url);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", bearer());
    return req;
}
