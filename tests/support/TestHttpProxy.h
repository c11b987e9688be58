#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

// A small HTTP proxy on 127.0.0.1 for the tests' own use. A request in absolute form (GET http://...)
// is forwarded in origin form, a CONNECT opens a tunnel; either way the connection goes to 127.0.0.1 at
// the port asked for, whatever the host name, so that a provider name only the proxy can reach stands
// for a host behind a corporate proxy. One request per client connection. It keeps each request line
// it received, and can ask for authentication, or refuse CONNECT to any port but 443 as Squid does by
// default.
class TestHttpProxy : public QObject {
    Q_OBJECT
public:
    enum class Mode { Open, AsksForAuthentication, ConnectOnlyTo443 };

    explicit TestHttpProxy(Mode mode = Mode::Open, QObject *parent = nullptr);
    ~TestHttpProxy() override;

    quint16 port() const;
    // "127.0.0.1:<port>", as a proxy variable names it.
    QByteArray address() const;
    // Each request line received ("GET http://host:port/path HTTP/1.1", "CONNECT host:port HTTP/1.1").
    QList<QByteArray> requestLines() const { return m_requestLines; }

private:
    void accept();

    Mode m_mode;
    QTcpServer *m_server;
    QList<QByteArray> m_requestLines;
};
