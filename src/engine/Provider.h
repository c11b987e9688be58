#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

// Base URLs of the provider templates; the page tables and the chat service compare against these exact strings.
namespace ProviderBaseURL {
inline const QString openAI = QStringLiteral("https://api.openai.com/v1");
inline const QString anthropic = QStringLiteral("https://api.anthropic.com/v1");
inline const QString googleGemini = QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai/");
inline const QString openRouter = QStringLiteral("https://openrouter.ai/api/v1/");
inline const QString ollama = QStringLiteral("http://localhost:11434/v1");
}

// A configured chat-completion service. Its API key lives in the keyring, not here.
struct Provider {
    QUuid id;
    QString name;
    QString baseURL;
    bool isCustom = false;
    QStringList models;
    std::optional<QString> selectedModel;

    bool operator==(const Provider &other) const = default;

    // The five templates offered when adding a provider; built once per run, each with a fresh identifier.
    static const QList<Provider> &templates();
    // Trims, then deletes every character outside [a-zA-Z0-9 ._-].
    static QString sanitizedName(const QString &name);

    // The stored form: a compact JSON array. Decoding fails as a whole on any bad element.
    static QByteArray encodeList(const QList<Provider> &providers);
    static std::optional<QList<Provider>> decodeList(const QByteArray &json, QString *error = nullptr);
};

// Vendor web pages by template base URL (exact string match); no entry for Ollama.
const QHash<QString, QUrl> &providerModelsPageURLs();
const QHash<QString, QUrl> &providerAPIKeyPageURLs();
