/*
 * Holds the chat client, or a source that will deliver the API key to build one, and routes each
 * request through begin. A request starts at once with the client, waits in m_waiting for the key,
 * or fails as not configured. m_keyGeneration is bumped on every reconfiguration, so a key answer
 * that arrives late is ignored. settle drains the waiting requests after each change, and large
 * request bodies are serialized on a pool thread before sending.
 */
#include "engine/OpenAIService.h"

#include "engine/ChatCompletionClient.h"
#include "engine/ChatCompletionReply.h"
#include "engine/ChatStream.h"
#include "engine/OpenAIURLParser.h"
#include "engine/ProviderTemplate.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/ProviderInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

OpenAIService &OpenAIService::shared()
{
    // The lambda runs once, so configure is called only on first use; the instance is never
    // deleted.
    static OpenAIService *instance = [] {
        auto *service = new OpenAIService();
        service->configure();
        return service;
    }();
    return *instance;
}

OpenAIService::OpenAIService(QObject *parent)
    : QObject(parent)
    , m_timeout(ChatCompletionClient::defaultTimeout)
{
}

OpenAIService::~OpenAIService() = default;

namespace {

// The endpoint a client for this base URL would use.
QUrl requestURLFor(const QString &baseURL)
{
    // The OpenAI base URL bypasses the parser and uses the client's default endpoint base, as
    // build does.
    if (baseURL == ProviderBaseURL::openAI)
        return ChatCompletionClient::composeURL(ChatCompletionClient::defaultEndpointBase(), std::nullopt,
                                                std::nullopt);
    const OpenAIURLParser::Result parts = OpenAIURLParser::parse(baseURL);
    return ChatCompletionClient::composeURL(parts.baseURL, parts.proxyPath, parts.overrideVersion);
}

}

void OpenAIService::configure()
{
    ProviderConfigurationManager::shared().configureService(*this);
}

void OpenAIService::configure(const ActiveConfiguration &configuration)
{
    // Any of the three missing leaves no client and, through setClientAndSettle, also discards a
    // pending key source.
    if (!configuration.apiKey || configuration.apiKey->isEmpty() || !configuration.baseURL) {
        setClientAndSettle(nullptr);
        return;
    }
    setCurrentModel(configuration.selectedModel.value_or(defaultModel));
    build(*configuration.apiKey, *configuration.baseURL);
}

void OpenAIService::makeService(const QString &apiKey, const QString &baseURL, const QString &model)
{
    if (apiKey.isEmpty()) {
        setClientAndSettle(nullptr);
        return;
    }
    setCurrentModel(model);
    build(apiKey, baseURL);
}

void OpenAIService::configureWithKeyFrom(const QString &baseURL, const std::optional<QString> &selectedModel,
                                         KeySource source)
{
    const bool wasConfigured = isConfigured();
    // Bumping the generation and clearing m_fetchingKey makes an answer from the previous source
    // return early, and lets fetchKey start a new read.
    ++m_keyGeneration;
    m_fetchingKey = false;
    // Reset directly rather than through setClientAndSettle, so requests already waiting stay
    // queued for the new key.
    m_client.reset();
    m_keySource = std::move(source);
    m_pendingBaseURL = baseURL;
    setCurrentModel(selectedModel.value_or(defaultModel));
    if (wasConfigured != isConfigured())
        Q_EMIT configuredChanged();
    if (m_readsKeyAhead)
        fetchKey();
}

void OpenAIService::readKeyAhead()
{
    m_readsKeyAhead = true;
    fetchKey();
}

void OpenAIService::fetchKey()
{
    // At most one read runs at a time; requests arriving during a read only queue their callbacks.
    if (m_fetchingKey || !m_keySource)
        return;
    m_fetchingKey = true;
    const quint64 generation = m_keyGeneration;
    // The source may answer at once; a copy keeps it alive while it runs.
    const KeySource source = m_keySource;
    source(this, [this, generation](const std::optional<QString> &key, const QString &failure) {
        // An answer from a source replaced since is dropped without touching state.
        if (generation != m_keyGeneration)
            return;
        m_fetchingKey = false;
        // A failure keeps m_keySource, so the service stays configured and the next begin calls
        // fetchKey again. Meanwhile the waiting requests fail with the failure text.
        if (!failure.isEmpty() && !key) {
            // Kept waiting for the key: the next request asks again.
            settle(failure);
            return;
        }
        // Reached when there is a key or no failure text. A missing or empty key ends in no
        // client, so waiting requests fail as not configured.
        if (!key || key->isEmpty()) {
            setClientAndSettle(nullptr);
            return;
        }
        build(*key, m_pendingBaseURL);
    });
}

void OpenAIService::build(const QString &apiKey, const QString &baseURL)
{
    if (baseURL == ProviderBaseURL::openAI) {
        setClientAndSettle(std::make_shared<const ChatCompletionClient>(
            apiKey, ChatCompletionClient::defaultEndpointBase(), std::nullopt, std::nullopt, m_timeout));
        return;
    }
    const OpenAIURLParser::Result parts = OpenAIURLParser::parse(baseURL);
    setClientAndSettle(std::make_shared<const ChatCompletionClient>(apiKey, parts.baseURL, parts.proxyPath,
                                                                    parts.overrideVersion, m_timeout));
}

void OpenAIService::setClientAndSettle(std::shared_ptr<const ChatCompletionClient> client)
{
    const bool wasConfigured = isConfigured();
    // Bumping the generation here too discards any read still in flight, since the client, or its
    // absence, is now final.
    ++m_keyGeneration;
    m_fetchingKey = false;
    m_keySource = nullptr;
    m_client = std::move(client);
    if (wasConfigured != isConfigured())
        Q_EMIT configuredChanged();
    settle();
}

void OpenAIService::settle(const QString &failure)
{
    // exchange empties the list before the calls, so a callback that queues a new request adds it
    // to a fresh list, not the one being iterated.
    const QList<std::function<void(const QString &)>> waiting = std::exchange(m_waiting, {});
    for (const auto &request : waiting)
        request(failure);
}

void OpenAIService::setCurrentModel(const QString &model)
{
    if (m_currentModel == model)
        return;
    m_currentModel = model;
    Q_EMIT currentModelChanged();
}

QUrl OpenAIService::requestURL() const
{
    if (m_client)
        return m_client->requestURL();
    // While only a key is awaited, the URL is derived from the pending base URL the same way build
    // would derive it.
    return m_keySource ? requestURLFor(m_pendingBaseURL) : QUrl();
}

QString OpenAIService::resolvedModel(const QString &model) const
{
    return model.isEmpty() ? m_currentModel : model;
}

QByteArray OpenAIService::requestBody(const QList<ChatMessage> &messages, const QString &model, bool stream)
{
    QJsonArray list;
    for (const ChatMessage &message : messages)
        list.append(message.toJson());
    const QJsonObject body{
        {QStringLiteral("messages"), list},
        {QStringLiteral("model"), model},
        {QStringLiteral("stream"), stream},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ChatCompletionReply *OpenAIService::sendChat(const QList<ChatMessage> &messages, const QString &model)
{
    auto *reply = new ChatCompletionReply();
    const QString resolved = resolvedModel(model);
    if (const QString problem = ProviderInput::requestModelProblem(resolved); !problem.isEmpty()) {
        reply->failSoon(OpenAIServiceError::apiError(problem));
        return reply;
    }
    begin(reply, requestBody(messages, resolved, false));
    return reply;
}

namespace {

// Above this many characters of conversation, the request body is written off the GUI thread: a long
// conversation goes out with every question, and writing it takes longer than a frame.
constexpr qsizetype inlineBodyChars = 64 * 1024;

qsizetype textSize(const QList<ChatMessage> &messages)
{
    qsizetype size = 0;
    for (const ChatMessage &message : messages) {
        // Counts characters of text and URLs; an image counts by the full length of its Base64
        // data URL.
        if (const auto *text = std::get_if<QString>(&message.content)) {
            size += text->size();
        } else {
            for (const ChatContentPart &part : std::get<QList<ChatContentPart>>(message.content))
                size += part.text.size() + part.url.size();
        }
    }
    return size;
}

} // namespace

ChatStream *OpenAIService::startStreamingChat(const QList<ChatMessage> &messages, const QString &model)
{
    auto *stream = new ChatStream();
    const QString resolved = resolvedModel(model);
    if (const QString problem = ProviderInput::requestModelProblem(resolved); !problem.isEmpty()) {
        stream->failSoon(OpenAIServiceError::apiError(problem));
        return stream;
    }
    // At or below 64 × 1024 = 65536 characters the body is built inline; 70000 characters, for
    // example, go to the pool thread.
    if (textSize(messages) <= inlineBodyChars) {
        begin(stream, requestBody(messages, resolved, true));
        return stream;
    }
    // Parented to the stream, so a stream deleted before the body is ready takes the watcher and
    // its pending delivery with it.
    auto *writing = new QFutureWatcher<QByteArray>(stream);
    // The QPointer catches a service destroyed while the body was being written; the stream then
    // fails as not configured.
    connect(writing, &QFutureWatcherBase::finished, stream, [service = QPointer(this), stream, writing] {
        writing->deleteLater();
        if (service)
            service->begin(stream, writing->result());
        else
            stream->failSoon(OpenAIServiceError::notConfigured());
    });
    writing->setFuture(QtConcurrent::run([messages, resolved] { return requestBody(messages, resolved, true); }));
    return stream;
}

template<typename Exchange>
void OpenAIService::begin(Exchange *exchange, const QByteArray &body)
{
    if (m_client) {
        exchange->start(m_client, body);
    } else if (m_keySource) {
        // The QPointer makes the callback skip a request whose exchange was deleted meanwhile. An
        // empty failure with no client means the key read gave no key.
        m_waiting.append([this, exchange = QPointer<Exchange>(exchange), body](const QString &failure) {
            if (!exchange)
                return;
            if (m_client)
                exchange->start(m_client, body);
            else
                exchange->failSoon(failure.isEmpty() ? OpenAIServiceError::notConfigured()
                                                     : OpenAIServiceError::apiError(failure));
        });
        fetchKey();
    } else {
        exchange->failSoon(OpenAIServiceError::notConfigured());
    }
}
