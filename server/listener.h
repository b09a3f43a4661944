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
// - a body far over Router::kMaxBody is answered 413 and cut;
// - a protocol upgrade (WebSocket) is refused once, plainly, and the connection closed.
#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <optional>

class ConnectionWatch;
class QSslSocket;

struct ConnectionLimits {
    int requestTimeoutMs = 30000;
    int idleTimeoutMs = 60000;
    int handshakeTimeoutMs = 10000;
    int maxConnections = 10000;
};

class Listener : public QTcpServer {
public:
    // Without tls the connections are plain HTTP.
    Listener(const ConnectionLimits &limits, const std::optional<QSslConfiguration> &tls);

    // Raises the process's soft descriptor limit to its hard limit and returns how many
    // connections fit beneath it, leaving room for the database and the process's own files.
    static int connectionsWithinDescriptorLimit();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void startTls(QSslSocket *socket, ConnectionWatch *watch);

    ConnectionLimits limits;
    std::optional<QSslConfiguration> tls;
    std::shared_ptr<int> open = std::make_shared<int>(0);
};
