// What every request to the web service shares: the bearer token, the base URL and the rule
// that builds an authorised request.
#pragma once

#include <QByteArray>
#include <QString>

class QNetworkRequest;
class QUrl;

class Session {
public:
    Session() = delete;

    static QString token;

    static QString apiBase();
    static QByteArray bearer();
    static QNetworkRequest authReq(const QUrl &url);
};
