/*
 * Runs a test server for one connection whose answers misbehave according to its mode. Each public
 * constructor builds a plain or TLS server and passes it to the private constructor. That
 * constructor parents the server, listens on loopback and connects accept and the trickle timer.
 * accept serves only the first connection: it keeps what the client sends, notes when the
 * connection ends and writes the start of the answer. Depending on the mode, it then stops there,
 * starts the timer, or lets bytesWritten call feed for more. feed builds the next batch of bytes
 * for the mode and adds what the socket accepted to m_sent.
 */
#include "support/HostileHttpServer.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

HostileHttpServer::HostileHttpServer(Mode mode, QObject *parent)
    : HostileHttpServer(mode, new QTcpServer, parent)
{
}

HostileHttpServer::HostileHttpServer(Mode mode, const QSslConfiguration &tls, QObject *parent)
    : HostileHttpServer(mode,
                        [&tls] {
                            // The lambda runs before the delegation, so the TLS server is already
                            // configured when the private constructor starts it listening.
                            auto *server = new QSslServer;
                            server->setSslConfiguration(tls);
                            return server;
                        }(),
                        parent)
{
}

HostileHttpServer::HostileHttpServer(Mode mode, QTcpServer *server, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_server(server)
{
    m_server->setParent(this);
    // No port is given, so the system picks a free one; url() reads it back through serverPort().
    m_server->listen(QHostAddress::LocalHost);
    // A TLS server hands over a connection once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HostileHttpServer::accept);
    m_trickle.setInterval(20);
    connect(&m_trickle, &QTimer::timeout, this, &HostileHttpServer::feed);
}

HostileHttpServer::~HostileHttpServer()
{
    // Aborting drops the connection at once instead of trying to flush an answer that may never
    // end.
    if (m_socket)
        m_socket->abort();
}

QUrl HostileHttpServer::url(const QString &path) const
{
    const QString scheme = qobject_cast<QSslServer *>(m_server) ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_server->serverPort()).arg(path));
}

void HostileHttpServer::accept()
{
    QTcpSocket *socket = m_server->nextPendingConnection();
    // A null connection, or any connection after the first, is deleted unanswered, so m_socket
    // always means the one client being served.
    if (!socket || m_socket) {
        delete socket;
        return;
    }
    m_socket = socket;
    m_connected = true;
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_closed = true;
        m_trickle.stop();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
        m_closed = true;
        m_trickle.stop();
    });
    // The request is kept; the answer starts at once.
    const auto take = [this, socket] { m_received += socket->readAll(); };
    connect(socket, &QTcpSocket::readyRead, this, take);
    // Bytes that arrived before readyRead was connected are read here; otherwise they would wait
    // for a later readyRead.
    take();
    const QByteArray status = "HTTP/1.1 200 OK\r\n";
    switch (m_mode) {
    case Mode::Silent:
        return;
    case Mode::HeadOnly:
        socket->write(status + "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        return;
    case Mode::Trickle:
        socket->write(status + "X-Endless: ");
        m_trickle.start();
        return;
    case Mode::LongHeaderLines:
    case Mode::ShortHeaderLines:
        socket->write(status);
        // More whenever what was written has gone out. A TLS socket tells of its bytes once encrypted, and
        // keeps them apart from those still to encrypt.
        const auto more = [this] {
            if (!m_socket)
                return;
            const auto *tls = qobject_cast<QSslSocket *>(m_socket.data());
            // A new batch is written only while less than 64 KiB is queued, so a client that stops
            // reading also stops the writing.
            if (m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < 64 * 1024)
                feed();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, more);
        feed();
        return;
    }
}

void HostileHttpServer::feed()
{
    // Timer ticks or bytesWritten signals that come after the client has left write nothing.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray bytes;
    switch (m_mode) {
    case Mode::Trickle:
        bytes = "a";
        break;
    case Mode::LongHeaderLines:
        for (int i = 0; i < 64; ++i)
            bytes += "X-Filler-" + QByteArray::number(m_sent + i) + ": " + QByteArray(1000, 'a') + "\r\n";
        break;
    case Mode::ShortHeaderLines:
        for (int i = 0; i < 4096; ++i)
            bytes += "X-" + QByteArray::number(i % 10) + ": b\r\n";
        break;
    case Mode::HeadOnly:
    case Mode::Silent:
        return;
    }
    const qint64 written = m_socket->write(bytes);
    // A failed write returns -1 and is not counted.
    if (written > 0)
        m_sent += written;
}
