// Accepts connections for the HTTP server and keeps each one within bounds, so that no client,
// slow, silent, greedy or hostile, can hold the server's descriptors, memory or attention:
// - a request's head must arrive whole within the request time-out, and its body may not fall
//   silent for longer than that, else 408: a large body on a slow link is never cut while it moves;
// - a connection silent between requests, or whose client leaves an answer unread, is closed
//   after the idle time-out;
// - a TLS handshake must finish within the handshake time-out; handshakes run beside each other
//   and never hold up the accepting of other connections;
// - past the connection cap, new connections are closed at once instead of waiting unserved;
// - a connection that asks for more while an answer of several MB is still unsent is dropped;
// - a body is judged from the request's head before it is read: one larger than the rules' small
//   body is let in only for a route that takes large bodies and a bearer token that signs someone
//   in (until that is known, the connection is not read further), and never larger than the
//   rules' large body; others are answered 413 at once. Every body held in memory
//   counts against one cap over all connections; a body past it is answered 503;
// - a protocol upgrade (WebSocket) is refused once, plainly, and the connection closed;
// - a connection whose client asked for it to end with the answer (Connection: close, or
//   HTTP/1.0 without keep-alive) is ended once the answer is sent.
#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class BodyMemory;
class ConnectionWatch;
class QSslSocket;

struct ConnectionLimits {
    int requestTimeoutMs = 30000;
    int idleTimeoutMs = 60000;
    int handshakeTimeoutMs = 10000;
    int maxConnections = 10000;
    // Memory that request bodies may take at once, over all connections; a body takes twice its
    // size while it arrives. The default holds eight of the largest at once.
    qint64 bodyMemory = 1024LL * 1024 * 1024;
};

// What the listener asks the router about a request whose head has arrived.
struct BodyRules {
    enum class Token { Valid, Unknown, Unavailable };
    // Whether the route named by the request line takes bodies up to largeBody.
    std::function<bool(const QByteArray &method, const QByteArray &target)> takesLargeBody;
    // Calls done, later, on the listener's thread, with whether token signs someone in.
    std::function<void(const QString &token, std::function<void(Token)> done)> checkToken;
    // The largest body any request may send, and one a large-body route takes from a caller
    // signed in.
    qint64 smallBody = 0;
    qint64 largeBody = 0;
};

class Listener : public QTcpServer {
public:
    // Without tls the connections are plain HTTP.
    Listener(const ConnectionLimits &limits, const BodyRules &rules, const std::optional<QSslConfiguration> &tls);
    ~Listener() override;

    // Raises the process's soft descriptor limit to its hard limit and returns how many
    // connections fit beneath it, leaving room for the database and the process's own files.
    static int connectionsWithinDescriptorLimit();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void startTls(QSslSocket *socket, ConnectionWatch *watch);

    ConnectionLimits limits;
    BodyRules rules;
    std::optional<QSslConfiguration> tls;
    std::shared_ptr<int> open = std::make_shared<int>(0);
    std::shared_ptr<BodyMemory> memory;
};
