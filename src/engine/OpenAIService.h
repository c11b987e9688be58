#pragma once

#include "engine/ActiveConfiguration.h"
#include "engine/ChatMessage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ChatCompletionClient;
class ChatCompletionReply;
class ChatStream;

// The one way the application talks to a chat service: a client of the selected provider's
// OpenAI-compatible endpoint, and the model to ask for. Main thread only.
//
// Typical streaming use:
//     ChatStream *stream = OpenAIService::shared().startStreamingChat(messages);
//     connect(stream, &ChatStream::chunk, ...);   // chunk.content, when present, is new text
//     connect(stream, &ChatStream::finished, ...);
//     connect(stream, &ChatStream::failed, ...);  // error.description() is shown to the user
//     ... stream->abort(); stream->deleteLater();
// The stream keeps the client it started with: configure() never disturbs it.
//
// The provider's key may still be in the keyring (configureWithKeyFrom): the service then counts as
// configured and the key is read in the background (once the application reads keys ahead, see
// readKeyAhead(); otherwise with the first request). A request made meanwhile waits for that read; when
// the keyring cannot give the key, the requests fail with the keyring's error, and the next request asks
// the keyring again.
class OpenAIService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentModel READ currentModel NOTIFY currentModelChanged)
    Q_PROPERTY(bool configured READ isConfigured NOTIFY configuredChanged)
public:
    static inline const QString defaultModel = QStringLiteral("gpt-4o-mini");

    // Hands over the key (none when there is none) or, when the keyring failed, the failure's description.
    using KeyReceiver = std::function<void(const std::optional<QString> &key, const QString &failure)>;
    // Asks for the key; the answer goes to receive, called in context's thread (possibly at once).
    using KeySource = std::function<void(QObject *context, const KeyReceiver &receive)>;

    // Created on first use and configured from the shared provider store at once.
    static OpenAIService &shared();

    // Not configured; model "gpt-4o-mini".
    explicit OpenAIService(QObject *parent = nullptr);
    ~OpenAIService() override;

    // Rebuilds the client from the shared provider store's active configuration.
    void configure();
    // Rebuilds the client from the given values: without a non-empty key or without a base URL the
    // service is left without a client (the model is kept); otherwise the model becomes the selected
    // one, or "gpt-4o-mini".
    void configure(const ActiveConfiguration &configuration);
    // The same for explicit values: an empty key leaves no client; otherwise the model becomes
    // model, even when empty.
    void makeService(const QString &apiKey, const QString &baseURL, const QString &model);
    // The selected provider's base URL and model, with the key to come from source: read at once when the
    // service reads keys ahead, otherwise when the first request needs it. The client is built once it
    // arrives; no key, or an empty one, leaves the service without a client.
    void configureWithKeyFrom(const QString &baseURL, const std::optional<QString> &selectedModel, KeySource source);
    // From now on a key the service awaits is read as soon as it is configured with one, and the one
    // awaited now is read at once: the application calls it once its window is up, so that the first
    // message does not wait for the keyring (reading a key opens the keyring's library and connection,
    // which nothing before the first frame needs).
    void readKeyAhead();

    // A client, or a key still being awaited for one.
    bool isConfigured() const { return m_client != nullptr || bool(m_keySource); }
    QString currentModel() const { return m_currentModel; }
    // Where requests go; empty when not configured.
    QUrl requestURL() const;

    // The chat completion answered at once. The caller owns the reply.
    // An empty model means currentModel().
    ChatCompletionReply *sendChat(const QList<ChatMessage> &messages, const QString &model = {});
    // The streamed chat completion (see ChatStream). The caller owns the stream.
    // An empty model means currentModel().
    ChatStream *startStreamingChat(const QList<ChatMessage> &messages, const QString &model = {});

    // Test seam: a short stall limit, so tests reach a timeout quickly.
    // How long a transfer may stall before it fails; applies to clients built afterwards.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The request body: exactly "messages", "model" and "stream".
    static QByteArray requestBody(const QList<ChatMessage> &messages, const QString &model, bool stream);

Q_SIGNALS:
    void currentModelChanged();
    void configuredChanged();

private:
    // Ends any wait for a key; requests that waited start with the client now set, or fail.
    void settle(const QString &failure = {});
    void fetchKey();
    // Starts the request with the client, waits with it for the key, or fails it as not configured.
    template<typename Exchange>
    void begin(Exchange *exchange, const QByteArray &body);
    void setClientAndSettle(std::shared_ptr<const ChatCompletionClient> client);
    void build(const QString &apiKey, const QString &baseURL);
    void setCurrentModel(const QString &model);
    QString resolvedModel(const QString &model) const;

    std::shared_ptr<const ChatCompletionClient> m_client;
    // While a key is awaited: where it comes from, and the base URL it is for.
    KeySource m_keySource;
    QString m_pendingBaseURL;
    bool m_fetchingKey = false;
    bool m_readsKeyAhead = false;
    quint64 m_keyGeneration = 0;
    // Requests made while the key was awaited; each starts, or fails with the failure given.
    QList<std::function<void(const QString &failure)>> m_waiting;
    QString m_currentModel = defaultModel;
    std::chrono::milliseconds m_timeout;
};
