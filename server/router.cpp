// Request dispatch and listening. Checks run in a fixed order (method, size, sign-in, body) so
// a caller learns nothing about a resource before proving who it is.
#include "router.h"

#include "credentials.h"

#include <QFile>
#include <QHttpServer>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

// Headers may add this much to a body before a connection counts as flooding.
const qint64 kHeaderAllowance = 64 * 1024;
// A refused sender is usually still sending. Closing at once would reset the connection and lose
// the 413 in the client's buffer, so the rest is read and dropped, up to these bounds.
const qint64 kDrainLimit = 2 * Router::kMaxBody;
const int kDrainMilliseconds = 10000;

// Cuts a connection that sends far more than one request may hold without being answered.
// The HTTP server itself would buffer any amount before looking at it.
template<typename Base>
class LimitedServer : public Base {
public:
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket)
            watch(socket);
        return socket;
    }

private:
    static void watch(QTcpSocket *socket)
    {
        auto unanswered = std::make_shared<qint64>(0);
        auto drained = std::make_shared<qint64>(-1); // -1 until the connection is refused
        // Connected before the HTTP server's own handler, so it sees each chunk first.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, unanswered, drained] {
            if (*drained >= 0) {
                *drained += socket->readAll().size();
                if (*drained > kDrainLimit)
                    socket->abort();
                return;
            }
            *unanswered += socket->bytesAvailable();
            if (*unanswered <= Router::kMaxBody + kHeaderAllowance)
                return;
            *drained = socket->readAll().size();
            const QByteArray body = QByteArrayLiteral("{\"detail\":\"The request body is too large.\"}");
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                          "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // The client closes after reading the reply; this ends a sender that never stops.
            QTimer::singleShot(kDrainMilliseconds, socket, [socket] { socket->abort(); });
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [unanswered] { *unanswered = 0; });
    }
};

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

Router::Router(QHttpServer &http, Storage &storage) : http(http), storage(storage)
{
    http.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArrayLiteral("{\"detail\":\"Not found.\"}"),
                        {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, Status::NotFound);
    });
    // Replies carry account data; no cache along the way may keep them.
    http.afterRequest([](QHttpServerResponse &&response) {
        response.setHeader("Cache-Control", "no-store");
        return std::move(response);
    });
}

void Router::add(Method method, const QString &path, Access access, Body body, Handler handler)
{
    std::shared_ptr<MethodTable> &table = paths[path];
    if (!table) {
        table = std::make_shared<MethodTable>();
        const std::shared_ptr<const MethodTable> methods = table;
        // Routes take every method, so that a wrong one reaches dispatch and is answered 405.
        if (path.contains(QLatin1String("<arg>"))) {
            http.route(path, [this, methods](const QString &arg, const QHttpServerRequest &request) {
                return dispatch(*methods, arg, request);
            });
        } else {
            http.route(path, [this, methods](const QHttpServerRequest &request) {
                return dispatch(*methods, QString(), request);
            });
        }
    }
    table->insert(method, {access, body, std::move(handler)});
}

QHttpServerResponse Router::dispatch(const MethodTable &table, const QString &arg,
                                     const QHttpServerRequest &request) const
{
    const auto endpoint = table.constFind(request.method());
    if (endpoint == table.cend()) {
        QByteArrayList allowed;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            allowed.append(methodName(it.key()));
        QHttpServerResponse response = error(
            Status::MethodNotAllowed,
            QStringLiteral("This address does not take %1.").arg(QString::fromLatin1(methodName(request.method()))));
        response.setHeader("Allow", allowed.join(", "));
        return response;
    }
    if (request.body().size() > kMaxBody)
        return error(Status::PayloadTooLarge, QStringLiteral("The request body is too large."));

    Call call{request, arg, {}, {}};
    if (endpoint->access == Access::SignedIn) {
        const QByteArray header = request.value("Authorization");
        const QByteArray scheme = "bearer ";
        if (header.size() <= scheme.size() || header.left(scheme.size()).toLower() != scheme)
            return unauthorized(QStringLiteral("Sign in first."));
        const QString token = QString::fromLatin1(header.mid(scheme.size()).trimmed());
        const StoreStatus found = storage.accountForToken(Credentials::tokenDigest(token), call.account);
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
    return endpoint->handler(call);
}

quint16 Router::listen(const QHostAddress &host, quint16 port, const QString &tlsCert, const QString &tlsKey,
                       QString &error)
{
    QTcpServer *server = nullptr;
    if (tlsCert.isEmpty()) {
        server = new LimitedServer<QTcpServer>;
    } else {
        QFile certFile(tlsCert);
        QFile keyFile(tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read %1 or %2.").arg(tlsCert, tlsKey);
            return 0;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyData = keyFile.readAll();
        QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            error = QStringLiteral("%1 must hold a PEM certificate and %2 its PEM private key.").arg(tlsCert, tlsKey);
            return 0;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        auto *sslServer = new LimitedServer<QSslServer>;
        sslServer->setSslConfiguration(tls);
        server = sslServer;
    }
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
