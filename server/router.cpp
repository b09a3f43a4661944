// Request dispatch and listening. Checks run in a fixed order (method, size, sign-in, body) so
// a caller learns nothing about a resource before proving who it is.
#include "router.h"

#include "credentials.h"
#include "tls.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>

#include <cstdio>

namespace {

QHttpServerResponse unauthorized(const QString &detail)
{
    QHttpServerResponse response = Router::error(Router::Status::Unauthorized, detail);
    response.setHeader("WWW-Authenticate", "Bearer");
    return response;
}

QByteArray methodName(Router::Method method)
{
    return QByteArray(QMetaEnum::fromType<Router::Method>().valueToKey(int(method))).toUpper();
}

} // namespace

Router::Router(QHttpServer &http, Storage &storage, qint64 tokenLifetimeSeconds)
    : http(http), storage(storage), tokenLifetimeSeconds(tokenLifetimeSeconds)
{
    http.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArrayLiteral("{\"detail\":\"Not found.\"}"),
                        {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, Status::NotFound);
    });
}

void Router::add(Method method, const QString &path, Access access, Body body, Handler handler)
{
    addEndpoint(method, path, {access, body, std::move(handler), {}});
}

void Router::addDeferred(Method method, const QString &path, Access access, Body body, DeferredHandler handler)
{
    addEndpoint(method, path, {access, body, {}, std::move(handler)});
}

void Router::addEndpoint(Method method, const QString &path, Endpoint endpoint)
{
    std::shared_ptr<MethodTable> &table = paths[path];
    if (!table) {
        table = std::make_shared<MethodTable>();
        const std::shared_ptr<const MethodTable> methods = table;
        // Routes take every method, so that a wrong one reaches dispatch and is answered 405.
        if (path.contains(QLatin1String("<arg>"))) {
            http.route(path,
                       [this, methods](const QString &arg, const QHttpServerRequest &request,
                                       QHttpServerResponder &&responder) {
                           dispatch(*methods, arg, request, std::move(responder));
                       });
        } else {
            http.route(path, [this, methods](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                dispatch(*methods, QString(), request, std::move(responder));
            });
        }
    }
    table->insert(method, std::move(endpoint));
}

void Router::dispatch(const MethodTable &table, const QString &arg, const QHttpServerRequest &request,
                      QHttpServerResponder &&responder) const
{
    const auto found = table.constFind(request.method());
    const Endpoint *endpoint = found == table.cend() ? nullptr : &*found;
    Call call{request, arg, {}, {}};
    if (std::optional<QHttpServerResponse> refused = refusal(endpoint, call)) {
        if (!endpoint) {
            QByteArrayList allowed;
            for (auto it = table.cbegin(); it != table.cend(); ++it)
                allowed.append(methodName(it.key()));
            refused->setHeader("Allow", allowed.join(", "));
        }
        send(std::move(*refused), std::move(responder));
        return;
    }
    if (endpoint->handler) {
        send(endpoint->handler(call), std::move(responder));
        return;
    }
    // The request lives as long as its socket, and the responder needs both: the answer is
    // written only while the client is still connected.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> socket = held->socket();
    endpoint->deferred(call, [held, socket](QHttpServerResponse &&response) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(std::move(response), std::move(*held));
    });
}

std::optional<QHttpServerResponse> Router::refusal(const Endpoint *endpoint, Call &call) const
{
    const QHttpServerRequest &request = call.request;
    if (!endpoint)
        return error(
            Status::MethodNotAllowed,
            QStringLiteral("This address does not take %1.").arg(QString::fromLatin1(methodName(request.method()))));
    if (request.body().size() > kMaxBody)
        return error(Status::PayloadTooLarge, QStringLiteral("The request body is too large."));

    if (endpoint->access == Access::SignedIn) {
        const QByteArray header = request.value("Authorization");
        const QByteArray scheme = "bearer ";
        if (header.size() <= scheme.size() || header.left(scheme.size()).toLower() != scheme)
            return unauthorized(QStringLiteral("Sign in first."));
        const QString token = QString::fromLatin1(header.mid(scheme.size()).trimmed());
        const StoreStatus found = storage.accountForToken(Credentials::tokenDigest(token), oldestValidSession(),
                                                          call.account);
        if (found == StoreStatus::NotFound)
            return unauthorized(QStringLiteral("Your session has ended. Sign in again."));
        if (found != StoreStatus::Ok)
            return storeFailure(found);
    }
    if (endpoint->body == Body::JsonObject) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(request.body(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return error(Status::BadRequest, QStringLiteral("The body must be a JSON object."));
        call.body = document.object();
    }
    // No database keeps U+0000 in a text column alike (PostgreSQL keeps none), so a name, key or
    // address holding one is refused whatever the database; within "content" it stays, escaped.
    const QChar nul(0);
    bool holdsNul = call.arg.contains(nul) || request.query().toString(QUrl::FullyDecoded).contains(nul);
    for (auto field = call.body.constBegin(); field != call.body.constEnd() && !holdsNul; ++field)
        holdsNul = field.value().toString().contains(nul);
    if (holdsNul)
        return error(Status::BadRequest, QStringLiteral("Texts in a request may not hold the character U+0000."));
    return std::nullopt;
}

void Router::send(QHttpServerResponse &&response, QHttpServerResponder &&responder)
{
    // Replies carry account data; no cache along the way may keep them.
    response.setHeader("Cache-Control", "no-store");
    response.write(std::move(responder));
}

QString Router::oldestValidSession() const
{
    return QDateTime::currentDateTimeUtc().addSecs(-tokenLifetimeSeconds).toString(Qt::ISODateWithMs);
}

quint16 Router::listen(const QHostAddress &host, quint16 port, const QString &tlsCert, const QString &tlsKey,
                       const ConnectionLimits &limits, QString &error)
{
    std::optional<QSslConfiguration> tls;
    if (!tlsCert.isEmpty()) {
        tls.emplace();
        if (!loadTlsIdentity(tlsCert, tlsKey, *tls, error))
            return 0;
    }
    auto *server = new Listener(limits, tls);
    if (!server->listen(host, port)) {
        error = server->errorString();
        delete server;
        return 0;
    }
    http.bind(server);
    return server->serverPort();
}

QHttpServerResponse Router::reply(const QJsonObject &object, Status status)
{
    return QHttpServerResponse(object, status);
}

QHttpServerResponse Router::error(Status status, const QString &detail)
{
    return QHttpServerResponse(QJsonObject{{QStringLiteral("detail"), detail}}, status);
}

QHttpServerResponse Router::storeFailure(StoreStatus status) const
{
    if (status == StoreStatus::NotFound)
        return error(Status::NotFound, QStringLiteral("Not found."));
    std::fprintf(stderr, "vadide-server: storage failed: %s\n", qPrintable(storage.lastError()));
    return error(Status::InternalServerError,
                 QStringLiteral("The server could not reach its storage. Try again later."));
}

QString Router::queryValue(const Call &call, const QString &name)
{
    return call.request.query().queryItemValue(name, QUrl::FullyDecoded);
}
