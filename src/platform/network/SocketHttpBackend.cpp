/*
 * Creates a SocketHttpReply for each request and starts it before returning.
 */
#include "platform/network/SocketHttpBackend.h"

#include "platform/network/SocketHttpReply.h"

HttpReply *SocketHttpBackend::send(const HttpRequest &request)
{
    auto *reply = new SocketHttpReply(request);
    reply->start();
    return reply;
}
