// HTTP plumbing shared by every endpoint: listening (loopback or TLS, see listener.h), the body
// limits, method dispatch with 405, bearer-token sign-in with 401 (tokens expire), JSON body
// parsing with 400, the client's address behind trusted proxies, and error replies as
// {"detail": text}. Resource files only add routes and answer well-formed calls. Anything that
// reads or writes the database runs on a database worker (databasepool.h), so the serving thread
// answers requests that need no database, and other users' requests, while one waits on a lock.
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
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class DatabasePool;
class QHttpServer;

class Router {
public:
    using Method = QHttpServerRequest::Method;
    using Status = QHttpServerResponse::StatusCode;

    enum class Access { Public, SignedIn };
    // Large bodies (up to kMaxBody) are taken only by document and drive routes, and only from
    // a caller signed in; every other request may carry kMaxSmallBody at most.
    enum class Body { None, JsonObject, LargeJsonObject };

    // What a handler may know of a request: a copy, so that it can travel to a database worker.
    struct Call {
        Method method = Method::Unknown;
        QString arg; // the <arg> part of the path, when the route has one
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray rawBody;
        QHostAddress client; // the client's address, read through trusted proxies
        Account account; // the caller, on SignedIn routes
        QJsonObject body; // the parsed body, on JSON routes

        // Every value of the header, joined by commas as HTTP allows; nothing when it is absent.
        std::optional<QByteArray> header(const QByteArray &name) const;
    };
    // Answers on the serving thread, at once; it may not touch the database.
    using Handler = std::function<QHttpServerResponse(const Call &)>;
    // Answers on a database worker with that worker's storage.
    using StoredHandler = std::function<QHttpServerResponse(const Call &, Storage &)>;
    // Answers the call, once, whenever the answer is ready; safe to call after the client left.
    // Called on the serving thread only.
    using Reply = std::function<void(QHttpServerResponse &&)>;
    // Starts on the serving thread and answers later through the reply.
    using DeferredHandler = std::function<void(const Call &, const Reply &)>;

    // Bodies above this are answered 413; a connection that keeps sending far beyond it is cut.
    // The largest workbook the desktop client can write (every cell of its 50 x 26 sheet at its
    // 8,192-character limit, each character escaped to six bytes) is a body of 61.0 MiB.
    static constexpr qint64 kMaxBody = 64 * 1024 * 1024;
    // A sign-in's body, the largest that needs no token, is well below a KiB.
    static constexpr qint64 kMaxSmallBody = 16 * 1024;

    struct Settings {
        // Tokens issued now expire this much later.
        qint64 tokenLifetimeMs = 30LL * 24 * 3600 * 1000;
        // Connections from these networks are proxies whose X-Forwarded-For names the client.
        QList<QPair<QHostAddress, int>> trustedProxies;
    };

    Router(QHttpServer &http, DatabasePool &database, const Settings &settings);

    // path may hold one "<arg>" segment, handed to the handler as Call::arg.
    void add(Method method, const QString &path, Access access, Body body, Handler handler);
    void addStored(Method method, const QString &path, Access access, Body body, StoredHandler handler);
    void addDeferred(Method method, const QString &path, Access access, Body body, DeferredHandler handler);

    // Starts listening; returns the port, or 0 with error set.
    quint16 listen(const QHostAddress &host, quint16 port, const QString &tlsCert, const QString &tlsKey,
                   const ConnectionLimits &limits, QString &error);

    DatabasePool &database() { return pool; }
    // When a token issued now expires, in milliseconds since the epoch.
    qint64 expiryOfNewToken() const;
    // Sessions stored without an expiry, by an earlier version, last while begun at or after this.
    QString oldestLegacySession() const;

    static QHttpServerResponse reply(const QJsonObject &object, Status status = Status::Ok);
    static QHttpServerResponse error(Status status, const QString &detail);
    // The answer for a storage call that did not succeed: 404 for NotFound, 503 with Retry-After
    // for Busy, 500 (and a line in the log) otherwise.
    static QHttpServerResponse storeFailure(StoreStatus status, const Storage &storage);
    // A query parameter, decoded; empty when absent.
    static QString queryValue(const Call &call, const QString &name);

private:
    struct Endpoint {
        Access access;
        Body body;
        Handler handler; // one of the three is set
        StoredHandler stored;
        DeferredHandler deferred;
    };
    using MethodTable = QMap<Method, Endpoint>;

    void addEndpoint(Method method, const QString &path, Endpoint endpoint);
    void dispatch(const MethodTable &table, const QString &arg, const QHttpServerRequest &request,
                  QHttpServerResponder &&responder);
    // Runs the endpoint for a call that passed the checks of the serving thread (and the sign-in).
    void serve(const Endpoint &endpoint, const std::shared_ptr<Call> &call, const Reply &reply);
    // The refusal for a body that is not what the endpoint takes, or nothing; fills Call::body.
    static std::optional<QHttpServerResponse> readBody(const Endpoint &endpoint, Call &call);
    QHostAddress clientAddress(const QHttpServerRequest &request) const;
    // For the listener, which judges a body from the request's head before it is read.
    bool takesLargeBody(const QByteArray &method, const QByteArray &target) const;
    void checkToken(const QString &token, std::function<void(BodyRules::Token)> done);
    bool isTrustedProxy(const QHostAddress &address) const;
    static Reply replyTo(QHttpServerResponder &&responder);
    static void send(QHttpServerResponse &&response, QHttpServerResponder &&responder);

    QHttpServer &http;
    DatabasePool &pool;
    const Settings settings;
    QHash<QString, std::shared_ptr<MethodTable>> paths;
};
