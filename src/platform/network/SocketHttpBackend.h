#pragma once

#include "platform/HttpBackend.h"

#include <QObject>

// The network module's HTTP client, its plugin root: HTTP/1.1 over a TCP (or TLS) socket of each reply's
// own, on the thread that sends, so that every limit is kept where the bytes arrive and an abort closes
// the connection at once (see SocketHttpReply). Holds nothing, so any thread may send through it.
class SocketHttpBackend final : public QObject, public HttpBackend {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HttpBackend_iid)
    Q_INTERFACES(HttpBackend)
public:
    HttpReply *send(const HttpRequest &request) override;
};
