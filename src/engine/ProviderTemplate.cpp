/*
 * Holds the fixed table of provider templates and lookups over it by exact name or exact base URL.
 * The table is a function-local static built on first use, so the pointers that named() and
 * withBaseURL() return stay valid for the rest of the run. makeProvider() turns one template into
 * a provider with a new identifier.
 */
#include "engine/ProviderTemplate.h"

#include <QUuid>

const QList<ProviderTemplate> &ProviderTemplate::all()
{
    // Each entry gives name, base URL, models, default model, models page and key page; only the
    // last entry sets needsKey to false, and it has empty pages.
    static const QList<ProviderTemplate> list{
        {QStringLiteral("OpenAI"), ProviderBaseURL::openAI,
         {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4.1"), QStringLiteral("o4-mini")},
         QStringLiteral("gpt-4o-mini"), QUrl(QStringLiteral("https://platform.openai.com/docs/models")),
         QUrl(QStringLiteral("https://platform.openai.com/api-keys"))},
        {QStringLiteral("Anthropic"), ProviderBaseURL::anthropic,
         {QStringLiteral("claude-haiku-4-5"), QStringLiteral("claude-sonnet-4-6"), QStringLiteral("claude-opus-4-8")},
         QStringLiteral("claude-haiku-4-5"),
         QUrl(QStringLiteral("https://docs.anthropic.com/en/docs/about-claude/models/all-models")),
         QUrl(QStringLiteral("https://console.anthropic.com/settings/keys"))},
        {QStringLiteral("Google Gemini"), ProviderBaseURL::googleGemini,
         {QStringLiteral("gemini-3.5-flash"), QStringLiteral("gemini-3.1-flash-lite"),
          QStringLiteral("gemini-3.1-pro-preview")},
         QStringLiteral("gemini-3.5-flash"), QUrl(QStringLiteral("https://ai.google.dev/gemini-api/docs/models")),
         QUrl(QStringLiteral("https://ai.google.dev/gemini-api/docs/api-key"))},
        {QStringLiteral("OpenRouter"), ProviderBaseURL::openRouter,
         {QStringLiteral("google/gemma-3-27b-it:free"), QStringLiteral("qwen/qwen3-32b:free")},
         QStringLiteral("google/gemma-3-27b-it:free"), QUrl(QStringLiteral("https://openrouter.ai/models")),
         QUrl(QStringLiteral("https://openrouter.ai/settings/keys"))},
        {QStringLiteral("Ollama"), ProviderBaseURL::ollama, {QStringLiteral("gemma3"), QStringLiteral("llama3.2")},
         QStringLiteral("gemma3"), QUrl(), QUrl(), false},
    };
    return list;
}

QStringList ProviderTemplate::names()
{
    QStringList list;
    for (const ProviderTemplate &preset : all())
        list.append(preset.name);
    return list;
}

const ProviderTemplate *ProviderTemplate::named(const QString &name)
{
    // The first entry with an equal name wins; no match gives null.
    for (const ProviderTemplate &preset : all()) {
        if (preset.name == name)
            return &preset;
    }
    return nullptr;
}

const ProviderTemplate *ProviderTemplate::withBaseURL(const QString &baseURL)
{
    // This is plain string equality, so a URL that differs only by a trailing slash or by letter
    // case finds nothing.
    for (const ProviderTemplate &preset : all()) {
        if (preset.baseURL == baseURL)
            return &preset;
    }
    return nullptr;
}

Provider ProviderTemplate::makeProvider(const QString &providerName) const
{
    // The template's models and default model are copied into the provider; the name given is used
    // as it stands, and each call gets a new QUuid::createUuid() identifier.
    return Provider{QUuid::createUuid(), providerName, baseURL, false, models, defaultModel};
}
