#include "engine/Provider.h"

#include "engine/JsonObjectReader.h"
#include "engine/Uuid.h"

namespace {
Provider makeTemplate(const QString &name, const QString &baseURL, const QStringList &models, const QString &selected)
{
    return Provider{QUuid::createUuid(), name, baseURL, false, models, selected};
}

bool keepsInName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' '
        || u == u'.' || u == u'_' || u == u'-';
}

QJsonObject toJson(const Provider &provider)
{
    QJsonObject object{
        {QStringLiteral("id"), Uuid::text(provider.id)},
        {QStringLiteral("name"), provider.name},
        {QStringLiteral("baseURL"), provider.baseURL},
        {QStringLiteral("isCustom"), provider.isCustom},
        {QStringLiteral("models"), QJsonArray::fromStringList(provider.models)},
    };
    if (provider.selectedModel)
        object.insert(QStringLiteral("selectedModel"), *provider.selectedModel);
    return object;
}

Provider fromJson(JsonObjectReader &reader)
{
    Provider provider;
    provider.id = reader.uuid(QStringLiteral("id"));
    provider.name = reader.string(QStringLiteral("name"));
    provider.baseURL = reader.string(QStringLiteral("baseURL"));
    provider.isCustom = reader.boolean(QStringLiteral("isCustom"));
    provider.models = reader.stringList(QStringLiteral("models"));
    provider.selectedModel = reader.optionalString(QStringLiteral("selectedModel"));
    return provider;
}
}

const QList<Provider> &Provider::templates()
{
    static const QList<Provider> list{
        makeTemplate(QStringLiteral("OpenAI"), ProviderBaseURL::openAI,
                     {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4.1"),
                      QStringLiteral("o4-mini")},
                     QStringLiteral("gpt-4o-mini")),
        makeTemplate(QStringLiteral("Anthropic"), ProviderBaseURL::anthropic,
                     {QStringLiteral("claude-haiku-4-5"), QStringLiteral("claude-sonnet-4-6"),
                      QStringLiteral("claude-opus-4-8")},
                     QStringLiteral("claude-haiku-4-5")),
        makeTemplate(QStringLiteral("Google Gemini"), ProviderBaseURL::googleGemini,
                     {QStringLiteral("gemini-3.5-flash"), QStringLiteral("gemini-3.1-flash-lite"),
                      QStringLiteral("gemini-3.1-pro-preview")},
                     QStringLiteral("gemini-3.5-flash")),
        makeTemplate(QStringLiteral("OpenRouter"), ProviderBaseURL::openRouter,
                     {QStringLiteral("google/gemma-3-27b-it:free"), QStringLiteral("qwen/qwen3-32b:free")},
                     QStringLiteral("google/gemma-3-27b-it:free")),
        makeTemplate(QStringLiteral("Ollama"), ProviderBaseURL::ollama,
                     {QStringLiteral("gemma3"), QStringLiteral("llama3.2")}, QStringLiteral("gemma3")),
    };
    return list;
}

QString Provider::sanitizedName(const QString &name)
{
    QString result;
    for (const QChar c : name.trimmed()) {
        if (keepsInName(c))
            result.append(c);
    }
    return result;
}

QByteArray Provider::encodeList(const QList<Provider> &providers)
{
    QJsonArray array;
    for (const Provider &provider : providers)
        array.append(toJson(provider));
    return JsonList::compact(array);
}

std::optional<QList<Provider>> Provider::decodeList(const QByteArray &json, QString *error)
{
    return JsonList::decode<Provider>(json, error, fromJson);
}

const QHash<QString, QUrl> &providerModelsPageURLs()
{
    static const QHash<QString, QUrl> table{
        {ProviderBaseURL::openAI, QUrl(QStringLiteral("https://platform.openai.com/docs/models"))},
        {ProviderBaseURL::anthropic,
         QUrl(QStringLiteral("https://docs.anthropic.com/en/docs/about-claude/models/all-models"))},
        {ProviderBaseURL::openRouter, QUrl(QStringLiteral("https://openrouter.ai/models"))},
        {ProviderBaseURL::googleGemini, QUrl(QStringLiteral("https://ai.google.dev/gemini-api/docs/models"))},
    };
    return table;
}

const QHash<QString, QUrl> &providerAPIKeyPageURLs()
{
    static const QHash<QString, QUrl> table{
        {ProviderBaseURL::openAI, QUrl(QStringLiteral("https://platform.openai.com/api-keys"))},
        {ProviderBaseURL::anthropic, QUrl(QStringLiteral("https://console.anthropic.com/settings/keys"))},
        {ProviderBaseURL::openRouter, QUrl(QStringLiteral("https://openrouter.ai/settings/keys"))},
        {ProviderBaseURL::googleGemini, QUrl(QStringLiteral("https://ai.google.dev/gemini-api/docs/api-key"))},
    };
    return table;
}
