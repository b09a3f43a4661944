// What the cloud client's tests share besides the window fixture: an isolated session, the real
// vadide-server with a signed-up account, a tiny in-process HTTP service for what the real one
// cannot show (request headers and raw bodies) or will not do (bodies that are not JSON, replies
// that never come), and message boxes answered from the test.
#pragma once

#include "tests/server/apiclient.h"
#include "tests/server/serverprocess.h"

#include "../support/windowfixture.h"
#include "cloud/session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace CloudFixture {

using namespace WindowFixture;

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("correct horse");
const QString kName = QStringLiteral("Ann Lee");

// Call from init: every test starts signed out with an empty settings store.
inline void reset()
{
    Session::token.clear();
    Session::timeoutMs = 30000;
    QSettings(QStringLiteral("Zentoria"), QStringLiteral("Vadide")).clear();
    qputenv("ZENTORIA_API", "http://127.0.0.1:9");
    clearKeptWork();
}

inline QSettings settings()
{
    return QSettings(QStringLiteral("Zentoria"), QStringLiteral("Vadide"));
}

// Starts the real server with Ann's account; extra arguments go to the server's command line.
inline bool startServer(ServerProcess &server, const QStringList &arguments = {})
{
    return server.start(arguments) && server.addUser(kEmail, kPassword, kName, QStringLiteral("Business"), true);
}

// Signs the session in as Ann and points the program at server.
inline bool signIn(const ServerProcess &server)
{
    qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
    Session::token = server.login(kEmail, kPassword);
    return !Session::token.isEmpty();
}

// Runs action once ready() holds, checking on each turn of whatever event loop is running; after
// about ten seconds it runs anyway, so a loop it is meant to end cannot hang the test.
inline void when(const std::function<bool()> &ready, const std::function<void()> &action, int attempts = 1000)
{
    QTimer::singleShot(10, qApp, [ready, action, attempts] {
        if (ready() || attempts == 0)
            action();
        else
            when(ready, action, attempts - 1);
    });
}

// Answers the next modal message box with button, and records its texts.
struct BoxAnswer {
    bool asked = false;
    QString title;
    QString text;
    bool expired = false; // set when no box came: the next one is then left to others
};
inline std::shared_ptr<BoxAnswer> answerNextBox(QMessageBox::StandardButton button)
{
    auto seen = std::make_shared<BoxAnswer>();
    whenModal(qApp, [seen, button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box || seen->expired)
            return;
        seen->asked = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return seen;
}

// Answers the coming message boxes in turn, each with the button of that text, and records each
// box's text; a box without such a button is rejected.
inline void answerBoxesInto(const std::shared_ptr<QStringList> &seen, const QStringList &buttons)
{
    if (buttons.isEmpty())
        return;
    whenModal(qApp, [seen, buttons](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        seen->append(box->text());
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == buttons.first())
                chosen = b;
        if (chosen)
            chosen->click();
        else
            box->reject();
        // Only now: until it is answered, the box would be found again.
        answerBoxesInto(seen, buttons.mid(1));
    });
}
inline std::shared_ptr<QStringList> answerBoxes(const QStringList &buttons)
{
    auto seen = std::make_shared<QStringList>();
    answerBoxesInto(seen, buttons);
    return seen;
}

// A document of the signed-in account on server, holding cells; returns its id.
inline QString seedDocument(const ServerProcess &server, const QString &title, const QHash<QString, QString> &cells)
{
    return ApiClient(server.baseUrl(), Session::token)
        .post(QStringLiteral("/api/documents"),
              {{QStringLiteral("app"), QStringLiteral("sheets")},
               {QStringLiteral("title"), title},
               {QStringLiteral("content"), Workbook::write(cells)}})
        .json.value(QStringLiteral("id"))
        .toString();
}

// The content the service holds for a document of the signed-in account.
inline QJsonObject storedContent(const ServerProcess &server, const QString &id)
{
    return ApiClient(server.baseUrl(), Session::token)
        .get(QStringLiteral("/api/documents/") + id)
        .json.value(QStringLiteral("content"))
        .toObject();
}

// The shown sheet's cells the service holds for a document of the signed-in account.
inline QHash<QString, QString> storedCells(const ServerProcess &server, const QString &id)
{
    return Workbook::read(storedContent(server, id)).sheets.first().cells;
}

// A window once its start-up has opened the first listed document (the caller checks).
inline std::unique_ptr<MainWindow> openedWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->show();
    (void)QTest::qWaitFor([&w] { return status(*w).startsWith(QLatin1String("  Opened")); }, 10000);
    return w;
}

// A fresh account on server for one test, signed in; its documents start empty.
inline bool signInFresh(ServerProcess &server, const QString &email)
{
    if (!server.addUser(email, kPassword, kName, QStringLiteral("Business"), true))
        return false;
    qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
    Session::token = server.login(email, kPassword);
    return !Session::token.isEmpty();
}

// What a suite of tests against one real server keeps: a private settings folder, the server
// with Ann's account, and a count that names a fresh account for each test.
struct Suite {
    QTemporaryDir settingsDir;
    ServerProcess server;
    int accounts = 0;

    // From initTestCase; arguments go to the server's command line.
    bool start(const QStringList &arguments = {})
    {
        isolate(settingsDir.path());
        QApplication::setQuitOnLastWindowClosed(false);
        return startServer(server, arguments);
    }
    // From init: everything reset, then signed in as a new account, prefixN@example.com.
    bool freshAccount(const QString &prefix)
    {
        reset();
        return signInFresh(server, QStringLiteral("%1%2@example.com").arg(prefix).arg(++accounts));
    }
};

struct FakeRequest {
    QByteArray method;
    QString path; // with the query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct FakeResponse {
    int status = 200;
    QByteArray body = "{}";
    bool never = false; // keep the connection open and never answer
    QByteArray location; // sent as the Location header when not empty
    QByteArray etag; // sent as the ETag header when not empty
    int trickleMs = 0; // when set, the body goes out in ten pieces this far apart: a slow link
};

// A loopback HTTP/1.1 service that records every request and answers through respond.
class FakeService {
public:
    std::function<FakeResponse(const FakeRequest &)> respond = [](const FakeRequest &) { return FakeResponse(); };
    QList<FakeRequest> requests;
    // When set, requests are read this many bytes every 20 ms, so a large body crawls in.
    qint64 readPace = 0;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost)
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        return server.listen(address);
    }

    quint16 port() const { return server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    // The requests to paths that begin with prefix.
    QList<FakeRequest> to(const QString &prefix) const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : requests)
            if (request.path.startsWith(prefix))
                found << request;
        return found;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        // The socket stays until the service goes: a relayed answer is awaited in a nested loop,
        // and a socket deleted there would be touched again by its own readyRead emission.
        const auto readSome = [this, socket, buffer] {
            buffer->append(readPace > 0 ? socket->read(readPace) : socket->readAll());
            FakeRequest request;
            while (take(*buffer, request)) {
                requests << request;
                const FakeResponse response = respond(request);
                if (response.never)
                    continue;
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return; // the client went away meanwhile
                answer(socket, response);
            }
        };
        if (readPace > 0) {
            // Bytes left unread stay in the kernel's buffers, which then hold the sender back; a
            // small buffer, so that bytes the sender has handed over are soon read.
            socket->setReadBufferSize(readPace);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
            auto *pace = new QTimer(socket);
            QObject::connect(pace, &QTimer::timeout, socket, readSome);
            pace->start(20);
        } else {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, readSome);
        }
    }

    static void answer(QTcpSocket *socket, const FakeResponse &response)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Reply\r\n"
                      + (response.location.isEmpty() ? QByteArray() : "Location: " + response.location + "\r\n")
                      + (response.etag.isEmpty() ? QByteArray() : "ETag: " + response.etag + "\r\n")
                      + "Content-Type: application/json\r\n"
                        "Content-Length: "
                      + QByteArray::number(response.body.size())
                      + "\r\n"
                        "Connection: close\r\n\r\n"
                      + (response.trickleMs > 0 ? QByteArray() : response.body));
        if (response.trickleMs <= 0) {
            socket->disconnectFromHost();
            return;
        }
        const int piece = int(response.body.size()) / 10 + 1;
        auto *drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, body = response.body, piece, at = 0]() mutable {
            socket->write(body.mid(at, piece));
            at += piece;
            if (at >= body.size()) {
                drip->stop();
                socket->disconnectFromHost();
            }
        });
        drip->start(response.trickleMs);
    }

    // Cuts one complete request off the front of buffer.
    static bool take(QByteArray &buffer, FakeRequest &request)
    {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request = FakeRequest();
        request.method = first.value(0);
        request.path = QString::fromUtf8(first.value(1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.header("content-length").toInt();
        if (buffer.size() < headEnd + 4 + length)
            return false;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        return true;
    }

    QTcpServer server;
};

// Holds back the requests it matches until it is opened: a service that answers slowly. whileHeld
// runs once a request is held, inside the relay's wait (a test's own waiting loop would not get
// control back until the gate opens), and may open it.
struct Gate {
    std::function<bool(const FakeRequest &)> holds;
    std::function<void()> whileHeld;
    bool open = false;
};

// Makes fake a recording relay in front of the real server at serverBase: each request goes on as
// it came (method, path, Authorization, Content-Type, If-Match, body) and the server's answer
// (status, body, ETag) comes back, so a test sees the exact bytes the program sent and the real
// service's behaviour. A request the gate holds goes on only once the gate opens. Without
// revisions the relay hides the server's ETags and drops If-Match: a service that keeps none.
inline void relay(FakeService &fake, const QString &serverBase, const std::shared_ptr<Gate> &gate = {},
                  bool revisions = true)
{
    auto net = std::make_shared<QNetworkAccessManager>();
    fake.respond = [net, serverBase, gate, revisions](const FakeRequest &in) {
        if (gate && gate->holds && gate->holds(in)) {
            if (gate->whileHeld)
                gate->whileHeld();
            QEventLoop wait;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &wait, [&wait, gate] {
                if (gate->open)
                    wait.quit();
            });
            poll.start(10);
            wait.exec();
        }
        QNetworkRequest out(QUrl(serverBase + in.path));
        for (const QByteArray &name :
             {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Content-Type"), QByteArrayLiteral("If-Match")})
            if (in.hasHeader(name) && (revisions || name != "If-Match"))
                out.setRawHeader(name, in.header(name));
        QNetworkReply *reply = net->sendCustomRequest(out, in.method, in.body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        FakeResponse answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.etag = revisions ? reply->rawHeader("ETag") : QByteArray();
        delete reply;
        return answer;
    };
}

inline FakeResponse json(const QJsonObject &object, int status = 200)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), false, {}, {}};
}

} // namespace CloudFixture
