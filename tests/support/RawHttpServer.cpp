/*
 * Runs a local HTTP or HTTPS server whose replies are raw byte strings queued by the test.
 * accept() wraps each new socket in a Connection that buffers what arrives; take() cuts complete
 * requests (head plus Content-Length body) from that buffer, records each head, and writes the
 * next queued answer, or a 500 when the queue is empty. Counters of accepted and closed
 * connections show whether a client reused its connection.
 */
#include "support/RawHttpServer.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

// Per-socket state whose QObject parent is the socket, so it is deleted together with the socket.
struct RawHttpServer::Connection : QObject {
    explicit Connection(QTcpSocket *socket)
        : QObject(socket)
        , socket(socket)
    {
    }

    QTcpSocket *socket;
    QByteArray received;
    // Once set, take() answers no further request on this connection, although incoming bytes
    // still pile up in received.
    bool hung = false;
};

RawHttpServer::RawHttpServer(QObject *parent)
    : RawHttpServer(new QTcpServer, parent)
{
}

RawHttpServer::RawHttpServer(const QSslConfiguration &tls, QObject *parent)
    : RawHttpServer(
        [&tls] {
            auto *server = new QSslServer;
            server->setSslConfiguration(tls);
            return server;
        }(),
        parent)
{
}

RawHttpServer::RawHttpServer(QTcpServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    // Both public constructors pass a server without a parent; parenting it here ties its lifetime
    // to this object.
    m_server->setParent(this);
    // A TLS server hands over a connection once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &RawHttpServer::accept);
    // Port 0 lets the system choose a free port, read back later by port().
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("RawHttpServer cannot listen: %s", qPrintable(m_server->errorString()));
}

RawHttpServer::~RawHttpServer() = default;

quint16 RawHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl RawHttpServer::url(const QString &path) const
{
    // The scheme follows the server's type: only a QSslServer gives https.
    const QString scheme = qobject_cast<QSslServer *>(m_server) ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path));
}

RawHttpServer::Answer RawHttpServer::ok(const QByteArray &body)
{
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body};
}

void RawHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        auto *connection = new Connection(socket);
        connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { take(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closed;
            socket->deleteLater();
        });
        // Bytes may already be buffered when the connection is handed over, so they are handled
        // now instead of waiting for another readyRead.
        if (socket->bytesAvailable() > 0)
            take(connection);
    }
}

void RawHttpServer::take(Connection *connection)
{
    connection->received += connection->socket->readAll();
    // Loops because one read can hold several requests sent one after another.
    while (!connection->hung) {
        const qsizetype headEnd = connection->received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = connection->received.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        // Example: a 20-byte head with Content-Length 5 needs 20 + 4 + 5 = 29 bytes buffered
        // before it is answered.
        if (connection->received.size() < headEnd + 4 + length)
            return;
        // The request is removed before answering, so any bytes left over start the next request.
        connection->received.remove(0, headEnd + 4 + length);
        m_requests.append(head);
        // An empty queue still gives the client an answer, a 500 with no body.
        const Answer answer = m_answers.isEmpty() ? Answer{"HTTP/1.1 500 No Answer\r\nContent-Length: 0\r\n\r\n"}
                                                  : m_answers.dequeue();
        connection->socket->write(answer.bytes);
        Q_EMIT requestReceived();
        if (answer.close) {
            connection->socket->disconnectFromHost();
            return;
        }
        connection->hung = answer.hang;
    }
}
