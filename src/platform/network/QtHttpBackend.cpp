/*
 * Turns an HttpRequest into a QNetworkRequest on this backend's own QNetworkAccessManager, wraps
 * the resulting QNetworkReply for the caller, and exports the factory function that the executable
 * looks up.
 */
#include "platform/network/QtHttpBackend.h"

#include "platform/network/QtHttpBackendReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <type_traits>

QtHttpBackend::QtHttpBackend() = default;

QtHttpBackend::~QtHttpBackend()
{
    // Replies still running go with the manager; their owners hear nothing more.
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
        reply->disconnect();
}

std::unique_ptr<HttpBackendReply> QtHttpBackend::send(const HttpRequest &request, HttpReplyEvents &events)
{
    QNetworkRequest networkRequest(request.url);
    for (const HttpRequest::Header &header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    // Any policy other than Manual maps to NoLessSafeRedirectPolicy, so Qt follows such redirects
    // with its own rule, which refuses only https to http.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.redirectPolicy == HttpRequest::RedirectPolicy::Manual
                                    ? QNetworkRequest::ManualRedirectPolicy
                                    : QNetworkRequest::NoLessSafeRedirectPolicy);
    // A zero transferTimeout turns Qt's transfer timeout off.
    networkRequest.setTransferTimeout(int(request.transferTimeout.count()));
    // Every method other than Post is sent as GET, without a body.
    QNetworkReply *reply = request.method == HttpRequest::Method::Post ? m_network.post(networkRequest, request.body)
                                                                       : m_network.get(networkRequest);
    // Zero or less leaves Qt's default, an unlimited read buffer.
    if (request.readBufferSize > 0)
        reply->setReadBufferSize(request.readBufferSize);
    return std::make_unique<QtHttpBackendReply>(reply, events);
}

// The module's one exported symbol; the executable finds it by name.
extern "C" Q_DECL_EXPORT HttpBackend *kivoCreateHttpBackend()
{
    return new QtHttpBackend;
}
// Fails the build if this function's signature drifts from HttpBackend::Factory.
static_assert(std::is_same_v<decltype(&kivoCreateHttpBackend), HttpBackend::Factory>);
