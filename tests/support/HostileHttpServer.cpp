#include "support/HostileHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

HostileHttpServer::HostileHttpServer(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, &HostileHttpServer::accept);
    m_trickle.setInterval(20);
    connect(&m_trickle, &QTimer::timeout, this, &HostileHttpServer::feed);
}

HostileHttpServer::~HostileHttpServer()
{
    if (m_socket)
        m_socket->abort();
}

QUrl HostileHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void HostileHttpServer::accept()
{
    QTcpSocket *socket = m_server->nextPendingConnection();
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
    // The request is read and dropped; the answer starts at once.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    const QByteArray status = "HTTP/1.1 200 OK\r\n";
    switch (m_mode) {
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
        // More whenever what was written has gone out.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket && m_socket->bytesToWrite() < 64 * 1024)
                feed();
        });
        feed();
        return;
    }
}

void HostileHttpServer::feed()
{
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
        return;
    }
    const qint64 written = m_socket->write(bytes);
    if (written > 0)
        m_sent += written;
}
