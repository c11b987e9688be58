#pragma once

#include "platform/HttpRequest.h"

#include <QtPlugin>

class HttpReply;

// The HTTP client inside Kivo's network module, a Qt plugin that HttpClient opens on first use so that
// the executable does not link libcurl. The module's root object implements it; the replies it makes
// are HttpReply objects, whose code (and meta-object) the executable exports to the module.
class HttpBackend {
public:
    virtual ~HttpBackend() = default;

    // Starts the request and returns its reply, owned by the caller, without a parent. Callable from any
    // thread: the reply lives on the calling thread and reports there.
    virtual HttpReply *send(const HttpRequest &request) = 0;
};

#define HttpBackend_iid "llc.brask.Kivo.HttpBackend/1.0"
Q_DECLARE_INTERFACE(HttpBackend, HttpBackend_iid)
