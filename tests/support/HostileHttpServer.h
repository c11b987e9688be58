#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// A server on 127.0.0.1 that answers every request with a response head that never ends, or with a head
// and then nothing, or not at all; over plain TCP or over TLS. It counts what it sent, keeps what it
// received and notices when the client closes the connection.
class HostileHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        // Header lines of about 1000 bytes, as fast as the client takes them.
        LongHeaderLines,
        // Header lines of a few bytes, as fast as the client takes them.
        ShortHeaderLines,
        // One byte of an endless header line every 20 ms.
        Trickle,
        // A whole head of a 200 answer, then not one byte of the body.
        HeadOnly,
        // Not one byte: over plain TCP a client that wants TLS waits for the handshake's answer.
        Silent,
    };

    explicit HostileHttpServer(Mode mode, QObject *parent = nullptr);
    // Over TLS with this server configuration: the same once the handshake is done.
    HostileHttpServer(Mode mode, const QSslConfiguration &tls, QObject *parent = nullptr);
    ~HostileHttpServer() override;

    // http (https over TLS), 127.0.0.1 and the server's port.
    QUrl url(const QString &path = QStringLiteral("/v1")) const;
    // Bytes written to the connection so far.
    qint64 sent() const { return m_sent; }
    // What the client sent (after the handshake, over TLS).
    QByteArray received() const { return m_received; }
    bool connected() const { return m_connected; }
    // The client closed the connection.
    bool closed() const { return m_closed; }

private:
    HostileHttpServer(Mode mode, QTcpServer *server, QObject *parent);
    void accept();
    void feed();

    Mode m_mode;
    QTcpServer *m_server;
    QPointer<QTcpSocket> m_socket;
    QTimer m_trickle;
    qint64 m_sent = 0;
    QByteArray m_received;
    bool m_connected = false;
    bool m_closed = false;
};
