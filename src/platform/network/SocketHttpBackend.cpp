#include "platform/network/SocketHttpBackend.h"

#include "platform/network/SocketHttpReply.h"

#include <type_traits>
#include <utility>

SocketHttpBackend::SocketHttpBackend() = default;

SocketHttpBackend::~SocketHttpBackend()
{
    // Their owners hear nothing more.
    for (SocketHttpReply *reply : std::exchange(m_replies, {}))
        reply->detach();
}

std::unique_ptr<HttpBackendReply> SocketHttpBackend::send(const HttpRequest &request, HttpReplyEvents &events)
{
    auto reply = std::make_unique<SocketHttpReply>(request, events, this);
    m_replies.append(reply.get());
    reply->start();
    return reply;
}

// The module's one exported symbol; the executable finds it by name.
extern "C" Q_DECL_EXPORT HttpBackend *kivoCreateHttpBackend()
{
    return new SocketHttpBackend;
}
static_assert(std::is_same_v<decltype(&kivoCreateHttpBackend), HttpBackend::Factory>);
