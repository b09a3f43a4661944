// What every request to the web service shares: the bearer token, the base URL, the rule that
// builds an authorised request, and the one way requests are sent, awaited and read.
// Invariant: no request leaves the program for a plain-http address other than this computer's
// loopback, so neither the bearer token nor a password ever crosses a network in the clear;
// such a request fails at once, exactly like an unreachable service.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

class Session {
public:
    Session() = delete;

    static QString token;

    // How long a request may go without a byte moving either way before it is abandoned as if the
    // service were unreachable; a large save or open that still moves is never cut off.
    static int timeoutMs;

    static QString apiBase();
    static QByteArray bearer();
    static QNetworkRequest authReq(const QUrl &url);
    // authReq for apiBase() followed by path.
    static QNetworkRequest apiReq(const QString &path);

    // A request without the Authorization header (sign-in), with the same time-out.
    static QNetworkRequest plainReq(const QUrl &url);

    // https anywhere, or plain http to a loopback address.
    static bool isSafeUrl(const QUrl &url);

    enum class Verb { Get, Post, Put };
    // Sends the request, or, for an unsafe address, returns a reply that fails without sending.
    static QNetworkReply *send(QNetworkAccessManager *net, Verb verb, QNetworkRequest request,
                               const QByteArray &body = {});
    // Sends body as "application/json".
    static QNetworkReply *sendJson(QNetworkAccessManager *net, Verb verb, QNetworkRequest request,
                                   const QJsonObject &body, QJsonDocument::JsonFormat format);

    // Runs a local event loop until the reply finishes; a reply still running after timeoutMs in
    // all is aborted, which finishes it with an error. Only small requests are awaited this way
    // (sign-in, the file store), where a reply that trickles forever must not hold the dialog.
    static void wait(QNetworkReply *reply);

    struct Reply {
        bool ok = false; // finished without a network or HTTP error
        int status = 0; // the HTTP status; 0 when no HTTP reply came (unreachable, refused, timed out)
        QJsonObject json; // the body's top-level object; empty when the body is not an object
        QByteArray etag; // the reply's ETag header, when it has one
    };
    // Reads the finished reply and releases it with deleteLater.
    static Reply take(QNetworkReply *reply);
};
