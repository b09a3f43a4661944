// Connection bounds. The HTTP server parses a request inside a read transaction on its socket
// and commits it once the request is whole, so an open transaction is exactly "a request has
// begun to arrive and is not complete yet"; the watch below reads that instead of parsing HTTP
// a second time. Its slots are connected before the HTTP server's, so each chunk is seen first.
#include "listener.h"

#include "router.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <limits>

namespace {

// Headers may add this much to a body before a connection counts as flooding.
const qint64 kHeaderAllowance = 64 * 1024;
// A refused sender is usually still sending. Closing at once would reset the connection and lose
// the refusal in the client's buffer, so the rest is read and dropped, up to these bounds.
const qint64 kDrainLimit = 2 * Router::kMaxBody;
const int kDrainMilliseconds = 10000;
// One answer is always queued whole, however large; asking for another while more than this is
// still unsent ends the connection. A client that reads holds far less than this.
const qint64 kMaxQueuedOutput = 4 * 1024 * 1024;
// Descriptors kept back from connections: the database and its log, standard streams, the
// signal pipe, the listening socket, and headroom for the libraries.
const rlim_t kReservedDescriptors = 64;

// A socket whose queued output is bounded. Writing cannot fail where the HTTP server writes, so
// past the bound the output is dropped and the connection ended from the event loop.
template<typename Base>
class BoundedSocket : public Base {
protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        if (!dropped && Base::bytesToWrite() > kMaxQueuedOutput) {
            dropped = true;
            QMetaObject::invokeMethod(this, &QAbstractSocket::abort, Qt::QueuedConnection);
        }
        return dropped ? size : Base::writeData(data, size);
    }

private:
    bool dropped = false;
};

// Whether a request head asks to switch protocols, as a WebSocket handshake does.
bool asksForUpgrade(const QByteArray &head)
{
    bool upgrade = false;
    bool connectionUpgrade = false;
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "upgrade")
            upgrade = true;
        else if (name == "connection")
            connectionUpgrade = connectionUpgrade || line.mid(colon + 1).toLower().contains("upgrade");
    }
    return upgrade && connectionUpgrade;
}

} // namespace

// Follows one connection through its states and ends it when it overstays one.
class ConnectionWatch : public QObject {
public:
    ConnectionWatch(QTcpSocket *socket, const ConnectionLimits &limits)
        : QObject(socket), socket(socket), limits(limits)
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this] { onTimeout(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
        enter(State::Idle, limits.idleTimeoutMs);
    }

    void awaitHandshake() { enter(State::Handshake, limits.handshakeTimeoutMs); }
    void handshakeDone() { enter(State::Idle, limits.idleTimeoutMs); }

private:
    // Answering: the request is whole and its answer is being made (a sign-in's hash may take a
    // while). Refused: an answer that ends the connection was sent; what still comes is dropped.
    enum class State { Handshake, Idle, Receiving, Answering, Refused };

    void enter(State next, int milliseconds)
    {
        state = next;
        timer.start(milliseconds);
    }

    void onReadyRead()
    {
        if (state == State::Refused) {
            drained += socket->readAll().size();
            if (drained > kDrainLimit)
                socket->abort();
            return;
        }
        if (state == State::Idle) {
            enter(State::Receiving, limits.requestTimeoutMs);
            head.clear();
            headComplete = false;
            inBody = false;
            unanswered = 0;
        } else if (state == State::Receiving && inBody) {
            timer.start(limits.requestTimeoutMs); // a body that still moves has all the time it needs
        }
        unanswered += socket->bytesAvailable();
        if (unanswered > Router::kMaxBody + kHeaderAllowance) {
            // The client closes after reading the reply; the drain limit ends one that never stops.
            refuse("413 Payload Too Large", QStringLiteral("The request body is too large."), false);
            return;
        }
        if (!headComplete) {
            head += socket->peek(qMin(socket->bytesAvailable(), kHeaderAllowance - head.size()));
            const int end = head.indexOf("\r\n\r\n");
            headComplete = end >= 0 || head.size() >= kHeaderAllowance;
            inBody = end >= 0;
            if (end >= 0 && asksForUpgrade(head.left(end)))
                refuse("400 Bad Request", QStringLiteral("This service does not switch protocols."), true);
        }
    }

    void onBytesWritten()
    {
        unanswered = 0;
        if (state == State::Refused)
            return;
        if (socket->bytesToWrite() > 0)
            timer.start(limits.idleTimeoutMs); // still sending: the client read some, so it may have more time
        else if (socket->isTransactionStarted()) {
            inBody = false; // a request sent behind the last one is timed whole
            enter(State::Receiving, limits.requestTimeoutMs);
        } else
            enter(State::Idle, limits.idleTimeoutMs);
    }

    void onTimeout()
    {
        const bool unsent = socket->bytesToWrite() > 0;
        if (state == State::Idle && !unsent) {
            socket->disconnectFromHost();
            enter(State::Refused, kDrainMilliseconds);
            return;
        }
        if (state == State::Receiving && !unsent) {
            if (socket->isTransactionStarted())
                refuse("408 Request Timeout", QStringLiteral("The request did not arrive in time."), true);
            else
                enter(State::Answering, limits.requestTimeoutMs); // whole, with its handler: time to answer
            return;
        }
        // A client that stopped reading, a handshake or an answer that never ended, or a closed
        // connection whose client never let go. The HTTP server may have dropped its hold on a
        // socket it could not parse, so the socket is deleted here too.
        socket->abort();
        socket->deleteLater();
    }

    // Answers without the HTTP server, which is left nothing more to read.
    void refuse(const char *status, const QString &detail, bool close)
    {
        drained = socket->readAll().size();
        const QByteArray body = R"({"detail":")" + detail.toUtf8() + "\"}";
        socket->write("HTTP/1.1 " + QByteArray(status)
                      + "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n"
                        "Content-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        enter(State::Refused, kDrainMilliseconds);
        if (close)
            socket->disconnectFromHost();
    }

    QTcpSocket *socket;
    const ConnectionLimits limits;
    QTimer timer;
    State state = State::Idle;
    QByteArray head; // the start of the request being received, until its blank line
    bool headComplete = false;
    bool inBody = false; // the head ended with its blank line: what follows is the body
    qint64 unanswered = 0; // bytes received since the last answer went out
    qint64 drained = 0;
};

Listener::Listener(const ConnectionLimits &limits, const std::optional<QSslConfiguration> &tls)
    : limits(limits), tls(tls)
{
    // Only connections ready for HTTP wait here, and the HTTP server takes each at once.
    setMaxPendingConnections(limits.maxConnections);
}

int Listener::connectionsWithinDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::numeric_limits<int>::max(); // unknown: the option alone decides
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return limit.rlim_cur > kReservedDescriptors ? int(qMin<rlim_t>(limit.rlim_cur - kReservedDescriptors, INT_MAX))
                                                 : 0;
}

void Listener::incomingConnection(qintptr descriptor)
{
    if (*open >= limits.maxConnections) {
        ::close(int(descriptor));
        return;
    }
    QTcpSocket *socket = tls ? static_cast<QTcpSocket *>(new BoundedSocket<QSslSocket>)
                             : static_cast<QTcpSocket *>(new BoundedSocket<QTcpSocket>);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    socket->setParent(this);
    ++*open;
    connect(socket, &QObject::destroyed, [open = open] { --*open; });
    auto *watch = new ConnectionWatch(socket, limits);
    if (tls)
        startTls(static_cast<QSslSocket *>(socket), watch);
    else
        addPendingConnection(socket);
}

void Listener::startTls(QSslSocket *socket, ConnectionWatch *watch)
{
    watch->awaitHandshake();
    socket->setSslConfiguration(*tls);
    connect(socket, &QSslSocket::encrypted, this, [this, socket, watch] {
        watch->handshakeDone();
        addPendingConnection(socket);
        emit newConnection();
    });
    // Until the handshake is done the HTTP server does not know the socket: it is ours to end.
    const auto endUnlessEncrypted = [socket] {
        if (!socket->isEncrypted())
            socket->deleteLater();
    };
    connect(socket, &QSslSocket::disconnected, this, endUnlessEncrypted);
    connect(socket, &QSslSocket::errorOccurred, this, [socket, endUnlessEncrypted] {
        if (!socket->isEncrypted()) {
            socket->abort();
            endUnlessEncrypted();
        }
    });
    socket->startServerEncryption();
}
