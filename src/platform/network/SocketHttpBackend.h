#pragma once

#include "platform/HttpBackend.h"

#include <QList>

class SocketHttpReply;

// The network module's HTTP client: HTTP/1.1 over a TCP (or TLS) socket of each reply's own, on the
// thread that sends, so that every limit is kept where the bytes arrive and an abort closes the
// connection at once (see SocketHttpReply). Replies still running when it goes end quietly.
class SocketHttpBackend final : public HttpBackend {
public:
    SocketHttpBackend();
    ~SocketHttpBackend() override;

    std::unique_ptr<HttpBackendReply> send(const HttpRequest &request, HttpReplyEvents &events) override;

private:
    friend class SocketHttpReply;
    QList<SocketHttpReply *> m_replies;
};
