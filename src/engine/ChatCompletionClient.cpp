/*
 * Composes the chat-completions URL of an OpenAI-compatible endpoint from a base, an optional
 * proxy path and a version, trims the API key, and explains why a composed URL cannot be used.
 */
#include "engine/ChatCompletionClient.h"

#include "engine/ProviderInput.h"
#include "platform/HttpClient.h"

QString ChatCompletionClient::defaultEndpointBase()
{
    return QStringLiteral("https://api.openai.com");
}

ChatCompletionClient::ChatCompletionClient(const QString &apiKey, const QString &base,
                                           const std::optional<QString> &proxyPath,
                                           const std::optional<QString> &overrideVersion,
                                           std::chrono::milliseconds timeout)
    : m_apiKey(ProviderInput::trimmedKey(apiKey))
    , m_requestURL(composeURL(base, proxyPath, overrideVersion))
    , m_timeout(timeout)
    , m_http(std::make_unique<HttpClient>())
{
}

ChatCompletionClient::~ChatCompletionClient() = default;

QUrl ChatCompletionClient::composeURL(const QString &base, const std::optional<QString> &proxyPath,
                                      const std::optional<QString> &overrideVersion)
{
    // Strict parsing leaves an invalid URL for a base with disallowed characters; it is returned
    // as is and reported later by unusableURLReason.
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid())
        return url;
    QString path;
    if (proxyPath && !proxyPath->isEmpty())
        path += QLatin1Char('/') + *proxyPath;
    // A missing version means v1, while an empty override leaves the segment out. Example: proxy
    // "p" with no override gives the path "/p/v1/chat/completions".
    const QString version = overrideVersion.value_or(QStringLiteral("v1"));
    if (!version.isEmpty())
        path += QLatin1Char('/') + version;
    path += QStringLiteral("/chat/completions");
    // Any path already in the base is replaced rather than extended.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QString ChatCompletionClient::unusableURLReason() const
{
    const QString scheme = m_requestURL.scheme();
    // Validity and host are checked before the scheme, so a URL without a host gets the general
    // message even when its scheme is http.
    if (!m_requestURL.isValid() || m_requestURL.host().isEmpty())
        return QStringLiteral("The base URL does not form a valid request URL.");
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("Unsupported URL scheme \"%1\"; only http and https can be used.").arg(scheme);
    return {};
}
