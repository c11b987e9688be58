#include "platform/network/CurlHttpBackend.h"

#include "platform/network/CurlHttpReply.h"

#include <curl/curl.h>

#include <mutex>

CurlHttpBackend::CurlHttpBackend()
{
    // Once per process; the module is never unloaded, so neither is curl.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpReply *CurlHttpBackend::send(const HttpRequest &request)
{
    auto *reply = new CurlHttpReply(request);
    reply->start();
    return reply;
}
