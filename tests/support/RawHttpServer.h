#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QUrl>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// A server on 127.0.0.1 (plain TCP, or TLS) that answers each request with the next raw answer, byte
// for byte as the test wrote it, and keeps the connection open for the next request unless the answer
// closes it. It counts the connections it accepted and keeps every request head it received, so that a
// test can see whether a client used its connection again and what it sent.
class RawHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QByteArray bytes;
        // Close the connection once the bytes are written (an answer whose body ends with the close).
        bool close = false;
        // Write the bytes and then nothing more, leaving the connection open without an end.
        bool hang = false;
    };

    explicit RawHttpServer(QObject *parent = nullptr);
    RawHttpServer(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~RawHttpServer() override;

    // http (https over TLS)://127.0.0.1:<port> and path.
    QUrl url(const QString &path = QStringLiteral("/")) const;
    quint16 port() const;

    void enqueue(const Answer &answer) { m_answers.enqueue(answer); }
    // "HTTP/1.1 200 OK" with Content-Length and this body, kept alive.
    static Answer ok(const QByteArray &body);

    int connections() const { return m_connections; }
    // The connections the client has closed so far.
    int closedConnections() const { return m_closed; }
    // Each request's head (request line and headers), in the order received.
    QList<QByteArray> requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;
    RawHttpServer(QTcpServer *server, QObject *parent);
    void accept();
    void take(Connection *connection);

    QTcpServer *m_server;
    QQueue<Answer> m_answers;
    QList<QByteArray> m_requests;
    int m_connections = 0;
    int m_closed = 0;
};
