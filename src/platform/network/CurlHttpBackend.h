#pragma once

#include "platform/HttpBackend.h"

#include <QObject>

// The network module's HTTP client, its plugin root: libcurl's multi interface on the Qt event loop of
// each thread that sends (CurlMulti), with Kivo's limits on every transfer (CurlHttpReply). Holds
// nothing, so any thread may send through it.
class CurlHttpBackend final : public QObject, public HttpBackend {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HttpBackend_iid)
    Q_INTERFACES(HttpBackend)
public:
    CurlHttpBackend();

    HttpReply *send(const HttpRequest &request) override;
};
