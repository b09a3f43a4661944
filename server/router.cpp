// Request dispatch and listening. Checks run in a fixed order (method, size, sign-in, body) so
// a caller learns nothing about a resource before proving who it is. The sign-in's lookup and
// every stored handler run on database workers; their answers are sent from the serving thread.
#include "router.h"

#include "credentials.h"
#include "databasepool.h"
#include "tls.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>

#include <cstdio>

namespace {

// Maps a method and path to an endpoint and carries a request from arrival to its one answer. The
// add functions fill a method table per path, and the route of that path leads to dispatch, which
// makes the early checks and looks up the token; serve then reads the body and runs the handler.
// Work for the database goes through the pool as a pair of functions, one run with a Storage and
// one run afterwards, which share a Call and a result slot by shared pointer. Routes and listener
// rules capture the router itself, so it must outlive their use.
QHttpServerResponse unauthorized(const QString &detail)
{
    QHttpServerResponse response = Router::error(Router::Status::Unauthorized, detail);
    // HTTP requires a 401 answer to name the scheme by which the caller can sign in.
    response.setHeader("WWW-Authenticate", "Bearer");
    return response;
}

QByteArray methodName(Router::Method method)
{
    // Takes the enumerator's own name from Qt's meta-object data, so Get becomes "GET", the form
    // used in requests and in the Allow header. A value without an enumerator gives an empty name.
    return QByteArray(QMetaEnum::fromType<Router::Method>().valueToKey(int(method))).toUpper();
}

// The token of an "Authorization: Bearer ..." header, or empty.
QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray header = request.value("Authorization");
    const QByteArray scheme = "bearer ";
    // Scheme names ignore case in HTTP, so only the first seven characters are lowered for the
    // comparison; the token keeps its case. A header with another scheme, or with nothing after
    // "Bearer ", counts as no token.
    if (header.size() <= scheme.size() || header.left(scheme.size()).toLower() != scheme)
        return {};
    return QString::fromLatin1(header.mid(scheme.size()).trimmed());
}

// An IPv4 address written as IPv6 (::ffff:a.b.c.d, as a dual-stack socket reports it) is the
// IPv4 address, so that it matches the same proxies and limits.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4);
    // The scope names a local interface, as in fe80::1%eth0. Without it the same address has one
    // form whichever interface it came by.
    QHostAddress withoutScope = address;
    withoutScope.setScopeId(QString());
    return withoutScope;
}

// One entry of X-Forwarded-For: an address, perhaps with a port, an IPv6 one perhaps in brackets.
bool parseHop(QByteArray text, QHostAddress &address)
{
    text = text.trimmed();
    if (text.startsWith('[')) {
        const int end = text.indexOf(']');
        if (end < 0)
            return false;
        // For "[::1]:80" the closing bracket is at index 4, and the three characters after the
        // opening one are "::1". Whatever follows the bracket is dropped.
        text = text.mid(1, end - 1);
    } else if (text.count(':') == 1) {
        text = text.left(text.indexOf(':'));
    }
    return address.setAddress(QString::fromLatin1(text));
}

} // namespace

// A header sent several times is joined with commas in the order received, as HTTP allows for list
// headers: "a" and "b" give "a,b". No value at all means the header was absent, which differs from
// one sent empty.
std::optional<QByteArray> Router::Call::header(const QByteArray &name) const
{
    std::optional<QByteArray> values;
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values = values ? *values + ',' + value : value;
    return values;
}

Router::Router(QHttpServer &http, DatabasePool &database, const Settings &settings)
    : http(http), pool(database), settings(settings)
{
    // Answers paths without a route. It writes directly and so bypasses error() and send(); the
    // body shape and the no-store header are repeated here and must be kept in step with them.
    http.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArrayLiteral("{\"detail\":\"Not found.\"}"),
                        {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, Status::NotFound);
    });
}

// The three add functions differ in which handler slot they fill, and serve() chooses by the slot
// that is set. This kind of handler runs on the serving thread and returns its answer at once, so
// a slow one would hold up other requests.
void Router::add(Method method, const QString &path, Access access, Body body, Handler handler)
{
    addEndpoint(method, path, {access, body, std::move(handler), {}, {}});
}

// This handler runs on a database worker and is given that worker's Storage.
void Router::addStored(Method method, const QString &path, Access access, Body body, StoredHandler handler)
{
    addEndpoint(method, path, {access, body, {}, std::move(handler), {}});
}

// This handler returns nothing; it is given the reply function and must see to it that it is
// called once.
void Router::addDeferred(Method method, const QString &path, Access access, Body body, DeferredHandler handler)
{
    addEndpoint(method, path, {access, body, {}, {}, std::move(handler)});
}

// The first method of a path registers the route, and later ones only join the table that the
// route already shares. dispatch() passes references to table entries into work that finishes
// later, so endpoints should be registered before requests arrive.
void Router::addEndpoint(Method method, const QString &path, Endpoint endpoint)
{
    std::shared_ptr<MethodTable> &table = paths[path];
    if (!table) {
        table = std::make_shared<MethodTable>();
        // The route shares the table instead of copying it, so methods added after this point are
        // found as well.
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

// Refuses in order of cost: the method and size checks need only the request, a missing token
// needs no database, and only then is a worker asked. The function may return long before the
// answer is sent.
void Router::dispatch(const MethodTable &table, const QString &arg, const QHttpServerRequest &request,
                      QHttpServerResponder &&responder)
{
    const auto found = table.constFind(request.method());
    if (found == table.cend()) {
        QHttpServerResponse refused = error(
            Status::MethodNotAllowed,
            QStringLiteral("This address does not take %1.").arg(QString::fromLatin1(methodName(request.method()))));
        // A 405 answer has to list the methods that the address does take.
        QByteArrayList allowed;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            allowed.append(methodName(it.key()));
        refused.setHeader("Allow", allowed.join(", "));
        return send(std::move(refused), std::move(responder));
    }
    const Endpoint &endpoint = *found;
    // An endpoint that takes no body gets the small limit too. The check comes before the body is
    // stored in the call.
    const qint64 limit = endpoint.body == Body::LargeJsonObject ? kMaxBody : kMaxSmallBody;
    if (request.body().size() > limit)
        return send(error(Status::PayloadTooLarge, QStringLiteral("The request body is too large.")),
                    std::move(responder));

    // Holds what later steps need from the request, because they may run on another thread after
    // this function has returned, when the request may be gone.
    const auto call = std::make_shared<Call>();
    call->method = request.method();
    call->arg = arg;
    call->query = request.query();
    call->headers = request.headers();
    call->rawBody = request.body();
    call->client = clientAddress(request);
    // The responder is moved away here; from this point on, answers must go through reply.
    const Reply reply = replyTo(std::move(responder));
    if (endpoint.access == Access::Public)
        return serve(endpoint, call, reply);

    const QString token = bearerToken(request);
    if (token.isEmpty())
        return reply(unauthorized(QStringLiteral("Sign in first.")));
    auto refused = std::make_shared<std::optional<QHttpServerResponse>>();
    // The key is empty because the account is not known yet. The digest and the oldest session
    // time are computed here, before the job starts, so the worker receives finished values and
    // not the token itself.
    pool.run(
        QString(),
        [call, refused, digest = Credentials::tokenDigest(token), legacy = oldestLegacySession()](Storage &storage) {
            const StoreStatus found = storage.accountForToken(digest, QDateTime::currentMSecsSinceEpoch(), legacy,
                                                              call->account);
            // Only a token that was not found means signing in again. A busy or failing database
            // gives 503 or 500, so a client need not discard a valid token.
            if (found == StoreStatus::NotFound)
                *refused = unauthorized(QStringLiteral("Your session has ended. Sign in again."));
            else if (found != StoreStatus::Ok)
                *refused = storeFailure(found, storage);
        },
        [this, &endpoint, call, refused, reply] {
            // Runs after the lookup has filled either refused or the account in the call, so one
            // of them is settled by now.
            if (*refused)
                return reply(std::move(**refused));
            serve(endpoint, call, reply);
        });
}

void Router::serve(const Endpoint &endpoint, const std::shared_ptr<Call> &call, const Reply &reply)
{
    // Stored work reads the body and runs the handler in one job on a worker. The other two kinds
    // stay on this thread.
    if (endpoint.stored) {
        // A caller's requests are keyed by their account: those held up by one account's lock
        // leave workers to everyone else.
        const QString key = endpoint.access == Access::SignedIn ? QStringLiteral("account:%1").arg(call->account.id)
                                                                : QString();
        auto answer = std::make_shared<std::optional<QHttpServerResponse>>();
        pool.run(
            key,
            [&endpoint, call, answer](Storage &storage) {
                // Read here, not on the serving thread: a large body takes a while to parse.
                *answer = readBody(endpoint, *call);
                // An empty answer means the body was accepted. Either way the slot is filled when
                // the job ends, which the function below relies on when it dereferences it.
                if (!*answer)
                    *answer = endpoint.stored(*call, storage);
            },
            [answer, reply] { reply(std::move(**answer)); });
        return;
    }
    if (std::optional<QHttpServerResponse> refused = readBody(endpoint, *call))
        return reply(std::move(*refused));
    if (endpoint.handler)
        return reply(endpoint.handler(*call));
    // The call may be released once serve() returns, so a deferred handler must not keep a
    // reference to it for later.
    endpoint.deferred(*call, reply);
}

// Fills call.body and returns nothing when the request is acceptable, otherwise the 400 answer to
// send. Handlers may therefore rely on body being an object.
std::optional<QHttpServerResponse> Router::readBody(const Endpoint &endpoint, Call &call)
{
    if (endpoint.body != Body::None) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(call.rawBody, &parseError);
        // An empty body does not parse and is refused here too; an endpoint with no fields to send
        // still needs "{}" unless it is declared with Body::None.
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return error(Status::BadRequest, QStringLiteral("The body must be a JSON object."));
        call.body = document.object();
    }
    // No database keeps U+0000 in a text column alike (PostgreSQL keeps none), so a name, key or
    // address holding one is refused whatever the database; within "content" it stays, escaped.
    const QChar nul(0);
    // The query is decoded first, since the character would arrive there as %00.
    bool holdsNul = call.arg.contains(nul) || call.query.toString(QUrl::FullyDecoded).contains(nul);
    // toString() is empty for numbers, arrays and objects, so only texts at the top level are
    // examined.
    for (auto field = call.body.constBegin(); field != call.body.constEnd() && !holdsNul; ++field)
        holdsNul = field.value().toString().contains(nul);
    if (holdsNul)
        return error(Status::BadRequest, QStringLiteral("Texts in a request may not hold the character U+0000."));
    return std::nullopt;
}

QHostAddress Router::clientAddress(const QHttpServerRequest &request) const
{
    QHostAddress client = plain(request.remoteAddress());
    // The header is believed only on a connection from a listed proxy; for other connections the
    // socket's address is the answer.
    if (!isTrustedProxy(client))
        return client;
    // Each proxy appends the address it was reached from. Read from the nearest hop back, the
    // first address that is not a trusted proxy is the client's; what lies before it anyone
    // could have written. An entry that is no address ends the reading at the hop that sent it.
    QList<QByteArray> hops;
    for (const auto &[name, value] : request.headers())
        if (name.compare("X-Forwarded-For", Qt::CaseInsensitive) == 0)
            hops += value.split(',');
    for (auto hop = hops.crbegin(); hop != hops.crend(); ++hop) {
        QHostAddress address;
        if (!parseHop(*hop, address))
            break;
        client = plain(address);
        if (!isTrustedProxy(client))
            break;
    }
    return client;
}

// Expects an address that went through plain(): an IPv4 address in IPv6 form would not match an
// IPv4 network. An empty list trusts no one.
bool Router::isTrustedProxy(const QHostAddress &address) const
{
    for (const auto &network : settings.trustedProxies)
        if (address.isInSubnet(network))
            return true;
    return false;
}

Router::Reply Router::replyTo(QHttpServerResponder &&responder)
{
    // The request lives as long as its socket, and the responder needs both: the answer is
    // written only while the client is still connected.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    // A QPointer becomes null when the socket is destroyed, so the test below stays valid however
    // late the answer comes.
    const QPointer<QTcpSocket> socket = held->socket();
    // The reply is copied into several lambdas while a responder can only be moved, hence the
    // shared pointer. The first call uses the responder up, so a reply may be called only once.
    return [held, socket](QHttpServerResponse &&response) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(std::move(response), std::move(*held));
    };
}

void Router::send(QHttpServerResponse &&response, QHttpServerResponder &&responder)
{
    // Replies carry account data; no cache along the way may keep them.
    response.setHeader("Cache-Control", "no-store");
    response.write(std::move(responder));
}

// Decides from the method and target alone, so the listener can ask while a body is still on its
// way. It repeats the matching of the routes and has to agree with them, or a large upload would
// be held to the small limit.
bool Router::takesLargeBody(const QByteArray &method, const QByteArray &target) const
{
    // The path without its query is compared piece by piece: "/a/7?x=1" gives "", "a" and "7",
    // which fits "/a/<arg>". "/a/" has an empty last piece and does not fit.
    const QStringList segments = QUrl(QString::fromLatin1(target)).path().split(QLatin1Char('/'));
    for (auto route = paths.cbegin(); route != paths.cend(); ++route) {
        const QStringList pattern = route.key().split(QLatin1Char('/'));
        bool matches = pattern.size() == segments.size();
        for (qsizetype i = 0; matches && i < pattern.size(); ++i)
            matches = pattern[i] == QLatin1String("<arg>") ? !segments[i].isEmpty() : pattern[i] == segments[i];
        if (!matches)
            continue;
        for (auto endpoint = route.value()->cbegin(); endpoint != route.value()->cend(); ++endpoint)
            if (endpoint->body == Body::LargeJsonObject && methodName(endpoint.key()) == method)
                return true;
    }
    return false;
}

// Makes the same lookup as dispatch() but reports only the state of the token. Failures other than
// NotFound become Unavailable, which keeps a database problem apart from a bad token.
void Router::checkToken(const QString &token, std::function<void(BodyRules::Token)> done)
{
    auto result = std::make_shared<BodyRules::Token>(BodyRules::Token::Unknown);
    pool.run(
        QString(),
        [result, digest = Credentials::tokenDigest(token), legacy = oldestLegacySession()](Storage &storage) {
            Account account;
            const StoreStatus found = storage.accountForToken(digest, QDateTime::currentMSecsSinceEpoch(), legacy,
                                                              account);
            *result = found == StoreStatus::Ok   ? BodyRules::Token::Valid
                : found == StoreStatus::NotFound ? BodyRules::Token::Unknown
                                                 : BodyRules::Token::Unavailable;
        },
        [result, done = std::move(done)] { done(*result); });
}

qint64 Router::expiryOfNewToken() const
{
    return QDateTime::currentMSecsSinceEpoch() + settings.tokenLifetimeMs;
}

QString Router::oldestLegacySession() const
{
    // One token lifetime before now, as UTC text of fixed width, a form whose alphabetical order
    // is also its order in time.
    return QDateTime::currentDateTimeUtc().addMSecs(-settings.tokenLifetimeMs).toString(Qt::ISODateWithMs);
}

// Returns the port actually in use, which matters when port 0 asked for a free one. A return of 0
// means failure, with the reason in error.
quint16 Router::listen(const QHostAddress &host, quint16 port, const QString &tlsCert, const QString &tlsKey,
                       const ConnectionLimits &limits, QString &error)
{
    // Stays empty when no certificate is given, which leaves the listener without TLS.
    std::optional<QSslConfiguration> tls;
    if (!tlsCert.isEmpty()) {
        tls.emplace();
        if (!loadTlsIdentity(tlsCert, tlsKey, *tls, error))
            return 0;
    }
    const BodyRules rules{[this](const QByteArray &method, const QByteArray &target) {
                              return takesLargeBody(method, target);
                          },
                          [this](const QString &token, std::function<void(BodyRules::Token)> done) {
                              checkToken(token, std::move(done));
                          },
                          kMaxSmallBody, kMaxBody};
    auto *server = new Listener(limits, rules, tls);
    if (!server->listen(host, port)) {
        // The text must be copied before the listener that owns it is deleted.
        error = server->errorString();
        delete server;
        return 0;
    }
    // bind() needs a server that is already listening and makes it a child of the HTTP server,
    // which then deletes it. Before this point, deleting it is up to this function.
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

// For failures only, since any status not named here ends as a 500. It must be given the Storage
// that failed, while that worker still holds it, because the error text is read from there.
QHttpServerResponse Router::storeFailure(StoreStatus status, const Storage &storage)
{
    if (status == StoreStatus::NotFound)
        return error(Status::NotFound, QStringLiteral("Not found."));
    if (status == StoreStatus::Busy) {
        QHttpServerResponse busy = error(Status::ServiceUnavailable,
                                         QStringLiteral("The server's storage is busy. Try again in a moment."));
        busy.setHeader("Retry-After", "1");
        return busy;
    }
    // The database's own message goes to the server's error output; the client gets a general
    // sentence.
    std::fprintf(stderr, "vadide-server: storage failed: %s\n", qPrintable(storage.lastError()));
    return error(Status::InternalServerError,
                 QStringLiteral("The server could not reach its storage. Try again later."));
}

QString Router::queryValue(const Call &call, const QString &name)
{
    // Percent escapes are decoded, so "%20" becomes a space, but "+" stays a plus. A missing name
    // and an empty value both give an empty string.
    return call.query.queryItemValue(name, QUrl::FullyDecoded);
}
