#include "support/TestHttpProxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Passes bytes both ways between two sockets until either side closes, then closes both.
void tunnel(QTcpSocket *client, QTcpSocket *upstream)
{
    const auto pass = [](QTcpSocket *from, QTcpSocket *to) {
        const QByteArray bytes = from->readAll();
        // Bytes read while the other side is not connected are dropped.
        if (to->state() == QAbstractSocket::ConnectedState)
            to->write(bytes);
    };
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [=] { pass(client, upstream); });
    QObject::connect(upstream, &QTcpSocket::readyRead, client, [=] { pass(upstream, client); });
    // QPointer guards let closeBoth run even after one of the sockets has been deleted.
    const QPointer<QTcpSocket> a(client);
    const QPointer<QTcpSocket> b(upstream);
    const auto closeBoth = [a, b, pass] {
        // Before closing, whatever upstream still holds is passed on to the client, so an answer
        // that ends with the close is not lost.
        if (a && b)
            pass(b, a);
        if (b)
            b->disconnectFromHost();
        if (a)
            a->disconnectFromHost();
    };
    // Each slot uses the other socket as its context, so it is dropped once that socket is
    // deleted.
    QObject::connect(client, &QTcpSocket::disconnected, upstream, closeBoth);
    QObject::connect(upstream, &QTcpSocket::disconnected, client, closeBoth);
}

}

TestHttpProxy::TestHttpProxy(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpProxy::accept);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpProxy cannot listen: %s", qPrintable(m_server->errorString()));
}

TestHttpProxy::~TestHttpProxy() = default;

quint16 TestHttpProxy::port() const
{
    return m_server->serverPort();
}

QByteArray TestHttpProxy::address() const
{
    return "127.0.0.1:" + QByteArray::number(port());
}

void TestHttpProxy::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        // Each client deletes itself after disconnecting; its upstream socket is its child and
        // goes with it.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // One buffer per client on the heap, freed when that client is destroyed.
        auto *received = new QByteArray;
        connect(client, &QObject::destroyed, this, [received] { delete received; });
        connect(client, &QTcpSocket::readyRead, this, [this, client, received] {
            // Once the head has been handled, later bytes are left to the tunnel.
            if (client->property("answered").toBool())
                return;
            *received += client->readAll();
            const qsizetype headEnd = received->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            client->setProperty("answered", true);
            // The request line ends at the first CRLF.
            const qsizetype lineEnd = received->indexOf("\r\n");
            const QByteArray line = received->left(lineEnd);
            m_requestLines.append(line);
            const QList<QByteArray> parts = line.split(' ');
            const bool connectMethod = parts.value(0) == "CONNECT";
            // A CONNECT target is host:port, given a leading // so that QUrl parses it as an
            // authority; other methods carry an absolute URL.
            const QUrl target = connectMethod ? QUrl(QStringLiteral("//") + QString::fromLatin1(parts.value(1)))
                                              : QUrl::fromEncoded(parts.value(1));
            const auto refuse = [client](const QByteArray &status) {
                client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
            };
            // This mode refuses every request before looking at its target.
            if (m_mode == Mode::AsksForAuthentication) {
                refuse("407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"");
                return;
            }
            if (connectMethod && m_mode == Mode::ConnectOnlyTo443 && target.port() != 443) {
                refuse("403 Forbidden");
                return;
            }
            // A target without an explicit port is refused, since port() returns -1 for it.
            if (!target.isValid() || target.port() <= 0) {
                refuse("400 Bad Request");
                return;
            }
            auto *upstream = new QTcpSocket(client);
            // Whatever host the target names, the upstream connection always goes to 127.0.0.1.
            upstream->connectToHost(QHostAddress::LocalHost, quint16(target.port()));
            QByteArray forward;
            if (connectMethod) {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                // Any bytes after the CONNECT head already belong to the tunnel.
                forward = received->mid(headEnd + 4);
            } else {
                QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
                forward = parts.value(0) + ' ' + (path.isEmpty() ? QByteArray("/") : path) + ' ' + parts.value(2)
                    + received->mid(lineEnd);
            }
            received->clear();
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, forward] {
                upstream->write(forward);
                tunnel(client, upstream);
                // Bytes the client sent after the head, before upstream connected, are still
                // unread in the client socket and are forwarded now.
                if (client->bytesAvailable() > 0)
                    upstream->write(client->readAll());
            });
        });
    }
}
