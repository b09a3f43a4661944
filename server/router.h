// HTTP plumbing shared by every endpoint: listening (loopback or TLS), the body limit, method
// dispatch with 405, bearer-token sign-in with 401, JSON body parsing with 400, and error replies
// as {"detail": text}. Resource files only add routes and answer well-formed calls.
#pragma once

#include "storage.h"

#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QMap>

#include <functional>
#include <memory>

class QHttpServer;

class Router {
public:
    using Method = QHttpServerRequest::Method;
    using Status = QHttpServerResponse::StatusCode;

    enum class Access { Public, SignedIn };
    enum class Body { None, JsonObject };

    struct Call {
        const QHttpServerRequest &request;
        QString arg; // the <arg> part of the path, when the route has one
        Account account; // the caller, on SignedIn routes
        QJsonObject body; // the parsed body, on JsonObject routes
    };
    using Handler = std::function<QHttpServerResponse(const Call &)>;

    // Bodies above this are answered 413; a connection that keeps sending far beyond it is cut.
    // The largest workbook the desktop client can write (every cell of its 50 x 26 sheet at its
    // 8,192-character limit, each character escaped to six bytes) is a body of 61.0 MiB.
    static constexpr qint64 kMaxBody = 64 * 1024 * 1024;

    Router(QHttpServer &http, Storage &storage);

    // path may hold one "<arg>" segment, handed to the handler as Call::arg.
    void add(Method method, const QString &path, Access access, Body body, Handler handler);

    // Starts listening; returns the port, or 0 with error set.
    quint16 listen(const QHostAddress &host, quint16 port, const QString &tlsCert, const QString &tlsKey,
                   QString &error);

    static QHttpServerResponse reply(const QJsonObject &object, Status status = Status::Ok);
    static QHttpServerResponse error(Status status, const QString &detail);
    // The answer for a storage call that did not succeed: 404 for NotFound, 500 otherwise.
    QHttpServerResponse storeFailure(StoreStatus status) const;
    // A query parameter, decoded; empty when absent.
    static QString queryValue(const Call &call, const QString &name);

private:
    struct Endpoint {
        Access access;
        Body body;
        Handler handler;
    };
    using MethodTable = QMap<Method, Endpoint>;

    QHttpServerResponse dispatch(const MethodTable &table, const QString &arg, const QHttpServerRequest &request) const;

    QHttpServer &http;
    Storage &storage;
    QHash<QString, std::shared_ptr<MethodTable>> paths;
};
