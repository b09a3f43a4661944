// The request plumbing every cloud feature shares. A reply either finished cleanly or not, and its
// body is read as a JSON object whatever happened; its status only tells failures apart.
#include "session.h"

#include "buildconfig.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

QString Session::token;
int Session::timeoutMs = 30000;

namespace {

// Stands in for a request that must not go out: it finishes on the next turn of the event loop
// with an error and an empty body, so every handler takes its "unreachable" path.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation operation, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        setError(QNetworkReply::ProtocolUnknownError,
                 QStringLiteral("Refused to send credentials over plain http to %1").arg(request.url().host()));
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFinished(true);
                emit errorOccurred(error());
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

}

QString Session::apiBase()
{
    QString base = qEnvironmentVariableIsSet("ZENTORIA_API") ? qEnvironmentVariable("ZENTORIA_API")
                                                             : QString::fromUtf8(BuildConfig::kDefaultApi);
    // Only one slash goes: "…//" keeps one, so endpoint paths then follow a doubled slash.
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

QNetworkRequest Session::plainReq(const QUrl &url)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs);
    // Each redirect is checked by send() like the first address, so a token cannot follow one
    // onto plain http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return req;
}

QNetworkRequest Session::authReq(const QUrl &url)
{
    QNetworkRequest req = plainReq(url);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", bearer());
    return req;
}

QNetworkRequest Session::apiReq(const QString &path)
{
    return authReq(QUrl(apiBase() + path));
}

bool Session::isSafeUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QNetworkReply *Session::send(QNetworkAccessManager *net, Verb verb, QNetworkRequest request, const QByteArray &body)
{
    const QNetworkAccessManager::Operation operation = verb == Verb::Get ? QNetworkAccessManager::GetOperation
        : verb == Verb::Post                                             ? QNetworkAccessManager::PostOperation
                                                                         : QNetworkAccessManager::PutOperation;
    // Every request carries a token or a password, so none may travel in the clear.
    if (!isSafeUrl(request.url()))
        return new RefusedReply(request, operation, net);
    QNetworkReply *reply = verb == Verb::Get ? net->get(request)
        : verb == Verb::Post                 ? net->post(request, body)
                                             : net->put(request, body);
    // A redirect to an unsafe address ends the reply like an unreachable service.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isSafeUrl(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    return reply;
}

QNetworkReply *Session::sendJson(QNetworkAccessManager *net, Verb verb, QNetworkRequest request,
                                 const QJsonObject &body, QJsonDocument::JsonFormat format)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return send(net, verb, request, QJsonDocument(body).toJson(format));
}

void Session::wait(QNetworkReply *reply)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out only notices silence; this also ends a reply that trickles forever.
    QTimer deadline;
    deadline.setSingleShot(true);
    QPointer<QNetworkReply> guard(reply);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [guard] {
        if (guard)
            guard->abort();
    });
    deadline.start(timeoutMs);
    loop.exec();
    // The loop also ends when the application quits; a reply cut short must not read as a success.
    if (guard && !guard->isFinished())
        guard->abort();
}

Session::Reply Session::take(QNetworkReply *reply)
{
    Reply result;
    result.ok = reply->error() == QNetworkReply::NoError;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.etag = reply->rawHeader("ETag");
    // An aborted reply is closed and has no body left to read.
    if (reply->isOpen())
        result.json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return result;
}
