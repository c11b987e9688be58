/*
 * Serves fixed HTTP answers on a loopback port picked by the system, and builds RSS update feeds
 * to serve from it. Each accepted connection is answered once its request headers have arrived.
 * The path in the request line is counted in requests and looked up in bodies. A known path gets
 * 200 with that body and any other gets 404 with an empty body, after which the socket is closed.
 * Tests fill bodies before a client asks, and url() builds addresses with the port that listen
 * picked.
 */
#include "support/UpdateServer.h"

#include <QTcpSocket>

UpdateServer::UpdateServer()
{
    // Port 0 lets the system choose a free port, and url() reads it back through serverPort().
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // An answer is written only once the blank line that ends the headers is in what
                // this readyRead delivered.
                if (!request.contains("\r\n\r\n"))
                    return;
                // Takes the second space-separated field of the request line, e.g. "/feed.xml"
                // from "GET /feed.xml HTTP/1.1". value(1) gives an empty array when there is no
                // space.
                const QByteArray path = request.split(' ').value(1);
                ++requests[path];
                const QByteArray body = bodies.value(path);
                const QByteArray status = bodies.contains(path) ? "200 OK" : "404 Not Found";
                socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
}

QUrl UpdateServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

QByteArray UpdateServer::feed(const QString &version, const QUrl &file, const QByteArray &signature, qint64 length,
                              const QString &shownVersion)
{
    // The version and, when present, the Base64 signature go in urn:kivo attributes. An empty but
    // non-null signature still writes the attribute, with an empty value.
    QByteArray enclosure = "<enclosure url=\"" + file.toEncoded() + "\" k:version=\"" + version.toUtf8() + "\"";
    if (!signature.isNull())
        enclosure += " k:signature=\"" + signature.toBase64() + "\"";
    enclosure += " length=\"" + QByteArray::number(length) + "\" type=\"application/octet-stream\"/>";
    QByteArray shown;
    if (!shownVersion.isEmpty())
        shown = "<k:shortVersionString>" + shownVersion.toHtmlEscaped().toUtf8() + "</k:shortVersionString>";
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:k=\"urn:kivo\"><channel><item><title>Kivo "
           + version.toUtf8() + "</title><link>https://example.org/kivo/releases</link>" + shown + enclosure
           + "</item></channel></rss>";
}
