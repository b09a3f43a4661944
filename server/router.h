// HTTP plumbing shared by every endpoint: listening (loopback or TLS, see listener.h), the body
// limit, method dispatch with 405, bearer-token sign-in with 401 (tokens expire), JSON body
// parsing with 400, and error replies as {"detail": text}. Resource files only add routes and
// answer well-formed calls, at once or, for work that must not hold up the serving thread, later.
#pragma once

#include "listener.h"
#include "storage.h"

#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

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
    // Answers the call, once, whenever the answer is ready; safe to call after the client left.
    using Reply = std::function<void(QHttpServerResponse &&)>;
    // Must copy what it needs from the call before returning: the call does not outlive it.
    using DeferredHandler = std::function<void(const Call &, const Reply &)>;

    // Bodies above this are answered 413; a connection that keeps sending far beyond it is cut.
    // The largest workbook the desktop client can write (every cell of its 50 x 26 sheet at its
    // 8,192-character limit, each character escaped to six bytes) is a body of 61.0 MiB.
    static constexpr qint64 kMaxBody = 64 * 1024 * 1024;

    // Tokens older than tokenLifetimeSeconds no longer sign anyone in.
    Router(QHttpServer &http, Storage &storage, qint64 tokenLifetimeSeconds);

    // path may hold one "<arg>" segment, handed to the handler as Call::arg.
    void add(Method method, const QString &path, Access access, Body body, Handler handler);
    void addDeferred(Method method, const QString &path, Access access, Body body, DeferredHandler handler);

    // Starts listening; returns the port, or 0 with error set.
    quint16 listen(const QHostAddress &host, quint16 port, const QString &tlsCert, const QString &tlsKey,
                   const ConnectionLimits &limits, QString &error);

    // The oldest time, as stored with a session, at which a token still valid was issued.
    QString oldestValidSession() const;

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
        Handler handler; // one of the two is set
        DeferredHandler deferred;
    };
    using MethodTable = QMap<Method, Endpoint>;

    void addEndpoint(Method method, const QString &path, Endpoint endpoint);
    void dispatch(const MethodTable &table, const QString &arg, const QHttpServerRequest &request,
                  QHttpServerResponder &&responder) const;
    // The refusal for a call that fails a shared check, or nothing when the endpoint may answer.
    std::optional<QHttpServerResponse> refusal(const Endpoint *endpoint, Call &call) const;
    static void send(QHttpServerResponse &&response, QHttpServerResponder &&responder);

    QHttpServer &http;
    Storage &storage;
    qint64 tokenLifetimeSeconds;
    QHash<QString, std::shared_ptr<MethodTable>> paths;
};
