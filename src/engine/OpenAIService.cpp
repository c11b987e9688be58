#include "engine/OpenAIService.h"

#include "engine/ChatCompletionClient.h"
#include "engine/ChatCompletionReply.h"
#include "engine/ChatStream.h"
#include "engine/OpenAIURLParser.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

OpenAIService &OpenAIService::shared()
{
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

void OpenAIService::configure()
{
    configure(ProviderConfigurationManager::shared().activeConfiguration());
}

void OpenAIService::configure(const ActiveConfiguration &configuration)
{
    if (!configuration.apiKey || configuration.apiKey->isEmpty() || !configuration.baseURL) {
        setClient(nullptr);
        return;
    }
    setCurrentModel(configuration.selectedModel.value_or(defaultModel));
    build(*configuration.apiKey, *configuration.baseURL);
}

void OpenAIService::makeService(const QString &apiKey, const QString &baseURL, const QString &model)
{
    if (apiKey.isEmpty()) {
        setClient(nullptr);
        return;
    }
    setCurrentModel(model);
    build(apiKey, baseURL);
}

void OpenAIService::build(const QString &apiKey, const QString &baseURL)
{
    if (baseURL == ProviderBaseURL::openAI) {
        setClient(std::make_shared<const ChatCompletionClient>(apiKey, ChatCompletionClient::defaultEndpointBase(),
                                                               std::nullopt, std::nullopt, m_timeout));
        return;
    }
    const OpenAIURLParser::Result parts = OpenAIURLParser::parse(baseURL);
    setClient(std::make_shared<const ChatCompletionClient>(apiKey, parts.baseURL, parts.proxyPath,
                                                           parts.overrideVersion, m_timeout));
}

void OpenAIService::setClient(std::shared_ptr<const ChatCompletionClient> client)
{
    const bool wasConfigured = isConfigured();
    m_client = std::move(client);
    if (wasConfigured != isConfigured())
        Q_EMIT configuredChanged();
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
    return m_client ? m_client->requestURL() : QUrl();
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
    if (!m_client)
        reply->failSoon(OpenAIServiceError::notConfigured());
    else
        reply->start(m_client, requestBody(messages, resolvedModel(model), false));
    return reply;
}

ChatStream *OpenAIService::startStreamingChat(const QList<ChatMessage> &messages, const QString &model)
{
    auto *stream = new ChatStream();
    if (!m_client)
        stream->failSoon(OpenAIServiceError::notConfigured());
    else
        stream->start(m_client, requestBody(messages, resolvedModel(model), true));
    return stream;
}
