#pragma once

#include "engine/ActiveConfiguration.h"
#include "engine/Provider.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class OpenAIService;
class UserDefaults;

// The configured providers and the selected one, kept in the user's settings; each provider's API
// key lives in the keyring under "provider.<ID>.apikey". After every change that affects requests it
// saves, has the chat service rebuild its client, then posts "OpenAIServiceReloaded".
// Main thread only.
class ProviderConfigurationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Provider> providers READ providers NOTIFY providersChanged)
    Q_PROPERTY(std::optional<QUuid> selectedProviderId READ selectedProviderId NOTIFY selectedProviderIdChanged)
public:
    // Where a stored list that could not be read is kept before it is overwritten.
    static inline const QString unreadableProvidersKey = QStringLiteral("kivo.providers.unreadable");

    static ProviderConfigurationManager &shared();
    // Loads the stored state at once. Changes rebuild service, or OpenAIService::shared() when null.
    explicit ProviderConfigurationManager(UserDefaults &defaults, OpenAIService *service = nullptr,
                                          QObject *parent = nullptr);

    QList<Provider> providers() const { return m_providers; }
    std::optional<QUuid> selectedProviderId() const { return m_selectedProviderId; }
    // The provider with the selected identifier; none when nothing, or nothing listed, is selected.
    std::optional<Provider> selectedProvider() const;

    void loadProviders();
    void saveProviders();

    // Throws ProviderError (duplicate name) or KeychainError (storing the key); nothing changes then.
    void addProvider(const Provider &provider, const QString &apiKey);
    // Finds the provider by id. No key leaves the stored one alone; an empty key is stored.
    // Throws ProviderError (not found, duplicate name) or KeychainError; nothing changes then.
    void updateProvider(const Provider &provider, const std::optional<QString> &apiKey = std::nullopt);
    // Throws KeychainError when the key item cannot be deleted; nothing changes then.
    void deleteProvider(const Provider &provider);
    // Selects the identifier, listed or not.
    void selectProvider(const QUuid &id);
    // These three do nothing for an unknown provider. Adding and removing models saves only.
    void addModel(const QUuid &providerId, const QString &model);
    void removeModel(const QUuid &providerId, const QString &model);
    void setSelectedModel(const QUuid &providerId, const QString &model);

    // Key, base URL and selected model of the selected provider, read from the settings and the
    // keyring (not from the fields); all absent when the stored selection names no stored provider.
    ActiveConfiguration activeConfiguration() const;
    // True when a template-made provider (not custom) has exactly this name.
    bool hasPresetProvider(const QString &name) const;
    // name, or "name 2", "name 3", ... whichever no provider has.
    QString uniqueProviderName(const QString &name) const;
    // The provider's key; a key found only under the legacy account is moved to the current one.
    std::optional<QString> apiKey(const Provider &provider) const;

    static QString accountName(const QUuid &providerId);

Q_SIGNALS:
    void providersChanged();
    void selectedProviderIdChanged();

private:
    void setProviders(const QList<Provider> &providers);
    void setSelectedProviderId(const std::optional<QUuid> &id);
    qsizetype indexOf(const QUuid &id) const;
    void throwIfNameTaken(const QString &name, const QUuid &exceptId) const;
    // Save, rebuild the chat client, post "OpenAIServiceReloaded".
    void commit();
    static std::optional<QString> migrateLegacyKey(const Provider &provider);

    UserDefaults &m_defaults;
    OpenAIService *m_service;
    QList<Provider> m_providers;
    std::optional<QUuid> m_selectedProviderId;
    // The bytes of a stored list that failed to decode in this run.
    std::optional<QByteArray> m_unreadableData;
};
