// Connection bounds. The HTTP server parses a request inside a read transaction on its socket
// and commits it once the request is whole, so an open transaction is exactly "a request has
// begun to arrive and is not complete yet"; the watch below reads that instead of parsing HTTP
// a second time, save for the request's head, which it reads to judge the body before it comes.
// Its slots are connected before the HTTP server's, so each chunk is seen first. Until a body is
// let in, the socket reads no more than gate() bytes: what the client sends beyond waits in the
// network, not in memory.
#include "listener.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <limits>

namespace {

// Headers may add this much to a body before a connection counts as flooding.
const qint64 kHeaderAllowance = 64 * 1024;
// A chunked body may be sent in pieces as small as a few bytes, each framed by its length:
// it may take twice its size on the wire, and a head's worth besides.
qint64 chunkedLimit(qint64 body)
{
    return 2 * body + kHeaderAllowance;
}
// What a connection reads before its request's body is let in: a head and a small body, chunked,
// and, past what a request may send, enough more to tell that it sends too much.
qint64 gate(const BodyRules &rules)
{
    return 2 * kHeaderAllowance + chunkedLimit(rules.smallBody) + 1;
}
// A refused sender is usually still sending. Closing at once would reset the connection and lose
// the refusal in the client's buffer, so the rest is read and dropped, up to these bounds.
qint64 drainLimit(const BodyRules &rules)
{
    return 2 * rules.largeBody;
}
const int kDrainMilliseconds = 10000;
// One answer is always queued whole, however large; asking for another while more than this is
// still unsent ends the connection. A client that reads holds far less than this.
const qint64 kMaxQueuedOutput = 4 * 1024 * 1024;
// Descriptors kept back from connections: the database and its log, standard streams, the
// signal pipe, the listening socket, and headroom for the libraries.
const rlim_t kReservedDescriptors = 64;
// A body at least this large, once let go, is worth handing its memory back to the system.
const qint64 kTrimAfter = 1024 * 1024;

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

// What the watch needs of a request's head.
struct Head {
    QByteArray method;
    QByteArray target;
    QByteArray token; // of "Authorization: Bearer ...", or empty
    qint64 length = 0; // Content-Length, 0 when absent
    bool chunked = false;
    bool upgrade = false; // asks to switch protocols, as a WebSocket handshake does
    bool expectsContinue = false; // waits to hear that its body is wanted before it sends it
    bool closes = false; // the client ends the connection after this request's answer
    QString fault; // why the head cannot be served as it is, or empty
};

Head readHead(const QByteArray &text)
{
    Head head;
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    head.method = requestLine.value(0);
    head.target = requestLine.value(1);
    bool upgradeHeader = false;
    bool connectionUpgrade = false;
    bool keepAlive = false;
    QByteArray length;
    QByteArray encoding;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const int colon = int(line.indexOf(':'));
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgradeHeader = true;
        else if (name == "connection") {
            connectionUpgrade = connectionUpgrade || value.toLower().contains("upgrade");
            head.closes = head.closes || value.toLower().contains("close");
            keepAlive = keepAlive || value.toLower().contains("keep-alive");
        } else if (name == "authorization" && value.left(7).toLower() == "bearer ")
            head.token = value.mid(7).trimmed();
        else if (name == "expect")
            head.expectsContinue = value.toLower() == "100-continue";
        else if (name == "transfer-encoding")
            encoding += (encoding.isEmpty() ? "" : ",") + value.toLower();
        else if (name == "content-length") {
            // Two lengths that differ would let two readers of the stream see two requests.
            if (!length.isEmpty() && length != value)
                head.fault = QStringLiteral("The request names two lengths.");
            length = value;
        }
    }
    head.upgrade = upgradeHeader && connectionUpgrade;
    // An HTTP/1.0 client keeps the connection only when it says so.
    head.closes = head.closes || (requestLine.value(2) == "HTTP/1.0" && !keepAlive);
    head.chunked = !encoding.isEmpty();
    bool ok = true;
    head.length = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || head.length < 0)
        head.fault = QStringLiteral("The request's Content-Length is not a length.");
    else if (head.chunked && encoding != "chunked")
        head.fault = QStringLiteral("A request body may be sent as it is or chunked, and no other way.");
    else if (head.chunked && !length.isEmpty())
        head.fault = QStringLiteral("A request may name its length or be chunked, not both.");
    return head;
}

} // namespace

// The request bytes held in memory over all connections, against one cap. Lives on the serving
// thread, as every connection does.
class BodyMemory : public QObject {
public:
    explicit BodyMemory(qint64 cap) : cap(cap)
    {
        trim.setSingleShot(true);
        // glibc keeps what was freed for the process's next allocations; after a large body it
        // is handed back, so that the server's size follows what it holds.
        connect(&trim, &QTimer::timeout, this, [] { malloc_trim(0); });
    }

    bool reserve(qint64 bytes)
    {
        if (held + bytes > cap)
            return false;
        held += bytes;
        return true;
    }

    void release(qint64 bytes)
    {
        held -= bytes;
        if (bytes >= kTrimAfter && !trim.isActive())
            trim.start(0); // once the socket and the request have gone too
    }

private:
    const qint64 cap;
    qint64 held = 0;
    QTimer trim;
};

// Follows one connection through its states and ends it when it overstays one.
class ConnectionWatch : public QObject {
public:
    ConnectionWatch(QTcpSocket *socket, const ConnectionLimits &limits, const BodyRules &rules,
                    const std::shared_ptr<BodyMemory> &memory)
        : QObject(socket), socket(socket), limits(limits), rules(rules), memory(memory)
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this] { onTimeout(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
        socket->setReadBufferSize(gate(rules));
        enter(State::Idle, limits.idleTimeoutMs);
    }

    ~ConnectionWatch() override { memory->release(reserved); }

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

    // A new request begins: the last one's body is no longer held, and the next is read only
    // as far as the gate until it is judged.
    void beginRequest()
    {
        memory->release(reserved);
        reserved = 0;
        ++begun;
        continueWanted = false;
        closeAfterAnswer = false;
        head.clear();
        headComplete = false;
        inBody = false;
        unanswered = 0;
        allowed = 0;
        socket->setReadBufferSize(gate(rules));
    }

    void onReadyRead()
    {
        if (state == State::Refused) {
            drained += socket->readAll().size();
            if (drained > drainLimit(rules))
                socket->abort();
            return;
        }
        if (state == State::Idle) {
            enter(State::Receiving, limits.requestTimeoutMs);
            beginRequest();
        } else if (state == State::Receiving && inBody) {
            timer.start(limits.requestTimeoutMs); // a body that still moves has all the time it needs
        }
        unanswered += socket->bytesAvailable();
        if (!headComplete) {
            head += socket->peek(qMin(socket->bytesAvailable(), kHeaderAllowance - head.size()));
            const int end = int(head.indexOf("\r\n\r\n"));
            headComplete = end >= 0 || head.size() >= kHeaderAllowance;
            inBody = end >= 0;
            allowed = kHeaderAllowance; // a head this long the HTTP server refuses itself
            if (end >= 0)
                judge(readHead(head.left(end)), end + 4);
            if (state == State::Refused)
                return;
        }
        if (unanswered > allowed + kHeaderAllowance) {
            // The client closes after reading the reply; the drain limit ends one that never stops.
            refuse("413 Payload Too Large", QStringLiteral("The request body is too large."), false);
        }
    }

    // Decides, from the head, whether and how much of a body this request may send.
    void judge(const Head &request, qint64 headBytes)
    {
        allowed = headBytes;
        closeAfterAnswer = request.closes;
        if (request.upgrade)
            return refuse("400 Bad Request", QStringLiteral("This service does not switch protocols."), true);
        // Refusals of a body leave the connection open while the client sends it, so that the
        // client reads the answer instead of losing it to a reset; the drain's bounds end it.
        if (!request.fault.isEmpty())
            return refuse("400 Bad Request", request.fault, false);
        if (!request.chunked && request.length == 0)
            return;
        const bool large = (request.chunked || request.length > rules.smallBody) && !request.token.isEmpty()
            && rules.takesLargeBody(request.method, request.target);
        const qint64 limit = large ? rules.largeBody : rules.smallBody;
        if (!request.chunked && request.length > limit)
            return refuse("413 Payload Too Large",
                          large ? QStringLiteral("The request body is too large.")
                                : QStringLiteral("The request body is too large for this address, or for a "
                                                 "caller not signed in."),
                          false);
        const qint64 body = request.chunked ? chunkedLimit(limit) : request.length;
        allowed += body;
        continueWanted = request.expectsContinue;
        if (!large)
            return letBodyIn(body, false);
        // The body stays in the network until the token is known to sign someone in.
        const QPointer<ConnectionWatch> self(this);
        const int asked = begun;
        rules.checkToken(QString::fromLatin1(request.token), [self, asked, body](BodyRules::Token token) {
            if (self && self->begun == asked && self->state == State::Receiving)
                self->tokenChecked(token, body);
        });
    }

    void tokenChecked(BodyRules::Token token, qint64 body)
    {
        if (token == BodyRules::Token::Valid)
            letBodyIn(body, true);
        else if (token == BodyRules::Token::Unknown)
            refuse("401 Unauthorized", QStringLiteral("Your session has ended. Sign in again."), false,
                   "WWW-Authenticate: Bearer\r\n");
        else
            refuse("503 Service Unavailable", QStringLiteral("The server's storage is busy. Try again in a moment."),
                   false, "Retry-After: 1\r\n");
    }

    // Reads the body if there is room for it in memory; a body is held twice while it arrives:
    // as read from the socket, and as the HTTP server's copy for the request. The HTTP server
    // knows nothing of Expect: a client that waits for its body to be wanted hears it from here.
    void letBodyIn(qint64 body, bool large)
    {
        if (!memory->reserve(2 * body))
            return refuse("503 Service Unavailable",
                          QStringLiteral("The server holds too many requests in memory. Try again in a moment."), false,
                          "Retry-After: 1\r\n");
        reserved = 2 * body;
        if (large)
            socket->setReadBufferSize(0);
        if (!continueWanted)
            return;
        continueWanted = false;
        interimUnsent = true;
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    void onBytesWritten()
    {
        if (interimUnsent) {
            // "100 Continue" went out: the request goes on arriving.
            interimUnsent = socket->bytesToWrite() > 0;
            return;
        }
        unanswered = 0;
        if (state == State::Refused)
            return;
        if (socket->bytesToWrite() > 0)
            timer.start(limits.idleTimeoutMs); // still sending: the client read some, so it may have more time
        else if (socket->isTransactionStarted()) {
            // A request sent behind the last one is timed whole, and judged like any other.
            enter(State::Receiving, limits.requestTimeoutMs);
            beginRequest();
        } else if (closeAfterAnswer) {
            // The HTTP server keeps every connection open; one whose client asked to close it
            // after the answer is closed here, so that a client reading to the end is not kept waiting.
            socket->disconnectFromHost();
            enter(State::Refused, kDrainMilliseconds);
        } else {
            // Answered: the socket's copy of the body is gone; the HTTP server keeps its own
            // until the next request or the end of the connection.
            memory->release(reserved - reserved / 2);
            reserved /= 2;
            enter(State::Idle, limits.idleTimeoutMs);
        }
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

    // Answers without the HTTP server, which is left nothing more to read: it stops reading the
    // socket, and the transaction in which it kept what it read is ended, so that nothing the
    // client sends from now on is kept.
    void refuse(const char *status, const QString &detail, bool close, const QByteArray &extraHeaders = {})
    {
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        if (socket->isTransactionStarted())
            socket->commitTransaction();
        drained = socket->readAll().size();
        socket->setReadBufferSize(kHeaderAllowance); // what is dropped is read a little at a time
        const QByteArray body = R"({"detail":")" + detail.toUtf8() + "\"}";
        socket->write("HTTP/1.1 " + QByteArray(status)
                      + "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n"
                      + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        enter(State::Refused, kDrainMilliseconds);
        if (close)
            socket->disconnectFromHost();
    }

    QTcpSocket *socket;
    const ConnectionLimits limits;
    const BodyRules &rules;
    const std::shared_ptr<BodyMemory> memory;
    QTimer timer;
    State state = State::Idle;
    int begun = 0; // counts the requests begun, so that a late token check finds its own
    QByteArray head; // the start of the request being received, until its blank line
    bool headComplete = false;
    bool inBody = false; // the head ended with its blank line: what follows is the body
    qint64 unanswered = 0; // bytes received since the last answer went out
    qint64 allowed = 0; // of those, how many the request may send: its head and its body
    qint64 reserved = 0; // of the body memory, held for this request
    bool continueWanted = false; // the request waits for "100 Continue" once its body is let in
    bool closeAfterAnswer = false; // the client asked for the connection to end with the answer
    bool interimUnsent = false; // "100 Continue" is being written
    qint64 drained = 0;
};

Listener::Listener(const ConnectionLimits &limits, const BodyRules &rules, const std::optional<QSslConfiguration> &tls)
    : limits(limits), rules(rules), tls(tls), memory(std::make_shared<BodyMemory>(limits.bodyMemory))
{
    // Only connections ready for HTTP wait here, and the HTTP server takes each at once.
    setMaxPendingConnections(limits.maxConnections);
}

Listener::~Listener() = default;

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
    auto *watch = new ConnectionWatch(socket, limits, rules, memory);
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
