// Blocking JSON client for the server tests: one call, one reply with its status, headers and
// parsed body. Waits in a local event loop, never by sleeping.
#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

struct ApiReply {
    int status = 0; // 0 when no HTTP reply arrived
    QByteArray body;
    QJsonObject json; // empty when the body is not a JSON object
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &pair : headers)
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        return {};
    }
};

class ApiClient {
public:
    explicit ApiClient(const QString &url, const QString &bearer = QString()) : baseUrl(url), token(bearer) {}

    void setBaseUrl(const QString &url) { baseUrl = url; }
    void setToken(const QString &bearer) { token = bearer; }

    // Sends verb to base + path with body as it is; a non-empty body is labelled JSON.
    ApiReply send(const QByteArray &verb, const QString &path, const QByteArray &body = QByteArray(),
                  const QList<QNetworkReply::RawHeaderPair> &extraHeaders = {})
    {
        QNetworkRequest request(QUrl(baseUrl + path));
        for (const auto &[name, value] : extraHeaders)
            request.setRawHeader(name, value);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = net.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        ApiReply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.json = QJsonDocument::fromJson(result.body).object();
        result.headers = reply->rawHeaderPairs();
        delete reply;
        return result;
    }

    ApiReply get(const QString &path) { return send("GET", path); }
    ApiReply post(const QString &path, const QJsonObject &body)
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    ApiReply put(const QString &path, const QJsonObject &body)
    {
        return send("PUT", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

private:
    QNetworkAccessManager net;
    QString baseUrl;
    QString token;
};
