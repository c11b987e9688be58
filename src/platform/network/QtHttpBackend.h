#pragma once

#include "platform/HttpBackend.h"

#include <QNetworkAccessManager>

// The network module's HTTP client: one QNetworkAccessManager per backend, so each owner of a client
// keeps its own connections and cache.
class QtHttpBackend final : public HttpBackend {
public:
    QtHttpBackend();
    ~QtHttpBackend() override;

    std::unique_ptr<HttpBackendReply> send(const HttpRequest &request, HttpReplyEvents &events) override;

private:
    QNetworkAccessManager m_network;
};
