#pragma once

#include "engine/Provider.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Base URLs of the provider templates; the chat service compares against these exact strings.
namespace ProviderBaseURL {
inline const QString openAI = QStringLiteral("https://api.openai.com/v1");
inline const QString anthropic = QStringLiteral("https://api.anthropic.com/v1");
inline const QString googleGemini = QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai/");
inline const QString openRouter = QStringLiteral("https://openrouter.ai/api/v1/");
inline const QString ollama = QStringLiteral("http://localhost:11434/v1");
}

// One of the services offered when adding a provider: what a provider made from it starts with and
// the vendor's pages. Every fact about a template lives in its record here.
struct ProviderTemplate {
    QString name;
    QString baseURL;
    QStringList models;
    QString defaultModel;
    // The vendor's pages listing its models and handing out API keys; empty for a local server.
    QUrl modelsPage;
    QUrl keyPage;
    // Whether the service hands out keys of its own (a local Ollama server takes any key): only then is
    // its key page offered where a key is entered.
    bool needsKey = true;

    // The five templates, in the order they are offered.
    static const QList<ProviderTemplate> &all();
    static QStringList names();
    // The template with exactly this name; null when none has it.
    static const ProviderTemplate *named(const QString &name);
    // The template with exactly this base URL; null when none has it. A provider made from a template
    // keeps its base URL: only a custom provider's can be changed.
    static const ProviderTemplate *withBaseURL(const QString &baseURL);

    // A new provider (fresh identifier) made from the template under the name given.
    Provider makeProvider(const QString &providerName) const;
};
