// Raw HTTP over a plain socket, for what a well-behaved client never does: requests cut short,
// sent and never read, or held open. Header-only; needs Qt Network.
//
//     QTcpSocket socket;
//     QVERIFY(connectRaw(socket, server.baseUrl()));
//     socket.write(rawRequest("GET", "/api/me"));
//     QByteArray received;
//     QVERIFY(readUntilClosed(socket, 10000, received));   // false: still open at the deadline
#pragma once

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUrl>

inline bool connectRaw(QTcpSocket &socket, const QString &baseUrl)
{
    const QUrl url(baseUrl);
    socket.connectToHost(url.host(), quint16(url.port()));
    return socket.waitForConnected(10000);
}

// One whole request on a keep-alive connection.
inline QByteArray rawRequest(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray(),
                             const QByteArray &token = QByteArray())
{
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/json\r\n";
    return request + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Reads whatever arrives until the server closes the connection or the time is up.
inline bool readUntilClosed(QTcpSocket &socket, int milliseconds, QByteArray &received)
{
    QDeadlineTimer deadline(milliseconds);
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
    }
    received += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Reads until one whole answer with a Content-Length has arrived; its status code, or 0.
inline int readAnswer(QTcpSocket &socket, int milliseconds, QByteArray &received)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        received += socket.readAll(); // what came while the caller's event loop ran
        const int end = received.indexOf("\r\n\r\n");
        if (end > 0) {
            const QByteArray head = received.left(end).toLower();
            const int at = head.indexOf("content-length:");
            const qsizetype length = at < 0
                ? 0
                : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            if (received.size() >= end + 4 + length)
                return received.mid(9, 3).toInt();
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            return 0;
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
    }
    return 0;
}
