#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class HttpClient;

// A client of one OpenAI-compatible endpoint: its request URL, the API key and an HTTP client of its
// own. Immutable once built; requests share it, so a rebuilt client never disturbs a
// request that is still running. Lives on the main thread.
class ChatCompletionClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{60000};

    // The official service's own host, for base URLs equal to the OpenAI template's.
    static QString defaultEndpointBase();

    // base: scheme, host and port; the path becomes "/" proxyPath, "/" version, "/chat/completions",
    // leaving out empty pieces; the version is "v1" unless overridden.
    ChatCompletionClient(const QString &apiKey, const QString &base, const std::optional<QString> &proxyPath,
                         const std::optional<QString> &overrideVersion,
                         std::chrono::milliseconds timeout = defaultTimeout);
    ~ChatCompletionClient();

    ChatCompletionClient(const ChatCompletionClient &) = delete;
    ChatCompletionClient &operator=(const ChatCompletionClient &) = delete;

    // The composed endpoint; may be an invalid or non-HTTP URL, which requests refuse.
    const QUrl &requestURL() const { return m_requestURL; }
    // Empty when requestURL() is usable, else why it is not.
    QString unusableURLReason() const;
    // Without the whitespace and line breaks a pasted key may have around it.
    const QString &apiKey() const { return m_apiKey; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    HttpClient &http() const { return *m_http; }

    static QUrl composeURL(const QString &base, const std::optional<QString> &proxyPath,
                           const std::optional<QString> &overrideVersion);

private:
    QString m_apiKey;
    QUrl m_requestURL;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<HttpClient> m_http;
};
