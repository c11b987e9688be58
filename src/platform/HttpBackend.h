#pragma once

#include "platform/HttpBackendReply.h"
#include "platform/HttpReplyEvents.h"
#include "platform/HttpRequest.h"

#include <memory>

// The HTTP client inside Kivo's network module (a shared object opened on first use, so that the
// executable does not link Qt Network). Header-only on purpose: the module includes it but links nothing
// of Kivo. Lives on the thread that created it; its replies report there.
class HttpBackend {
public:
    // The module's one exported function: a new backend, on the calling thread.
    using Factory = HttpBackend *(*)();
    static constexpr const char *factorySymbol = "kivoCreateHttpBackend";

    virtual ~HttpBackend() = default;

    // Starts the request; events hears of it until the reply finishes or is deleted.
    virtual std::unique_ptr<HttpBackendReply> send(const HttpRequest &request, HttpReplyEvents &events) = 0;
};
