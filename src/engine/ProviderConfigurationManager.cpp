#include "engine/ProviderConfigurationManager.h"

#include "engine/KeychainHelper.h"
#include "platform/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/OpenAIService.h"
#include "engine/ProviderError.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"

#include <algorithm>

KIVO_LOGGING_CATEGORY(lcProviderConfigurationManager, ProviderConfigurationManager)

ProviderConfigurationManager &ProviderConfigurationManager::shared()
{
    static ProviderConfigurationManager *instance = new ProviderConfigurationManager(UserDefaults::standard());
    return *instance;
}

ProviderConfigurationManager::ProviderConfigurationManager(UserDefaults &defaults, OpenAIService *service,
                                                           QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_service(service)
{
    loadProviders();
}

QString ProviderConfigurationManager::accountName(const QUuid &providerId)
{
    return QStringLiteral("provider.") + Uuid::text(providerId) + QStringLiteral(".apikey");
}

std::optional<Provider> ProviderConfigurationManager::selectedProvider() const
{
    if (!m_selectedProviderId)
        return std::nullopt;
    const qsizetype index = indexOf(*m_selectedProviderId);
    if (index < 0)
        return std::nullopt;
    return m_providers.at(index);
}

void ProviderConfigurationManager::setProviders(const QList<Provider> &providers)
{
    m_providers = providers;
    Q_EMIT providersChanged();
}

void ProviderConfigurationManager::setSelectedProviderId(const std::optional<QUuid> &id)
{
    m_selectedProviderId = id;
    Q_EMIT selectedProviderIdChanged();
}

qsizetype ProviderConfigurationManager::indexOf(const QUuid &id) const
{
    const auto found =
        std::find_if(m_providers.cbegin(), m_providers.cend(), [&id](const Provider &p) { return p.id == id; });
    return found == m_providers.cend() ? -1 : found - m_providers.cbegin();
}

void ProviderConfigurationManager::loadProviders()
{
    QList<Provider> providers;
    if (const std::optional<QByteArray> stored = m_defaults.data(SettingsKeys::providers)) {
        if (const auto decoded = Provider::decodeList(*stored)) {
            providers = *decoded;
            m_unreadableData.reset();
        } else {
            qCWarning(lcProviderConfigurationManager) << "stored providers cannot be decoded; kept until next save";
            m_unreadableData = *stored;
        }
    }
    setProviders(providers);

    const std::optional<QString> selected = m_defaults.string(SettingsKeys::selectedProvider);
    if (const std::optional<QUuid> id = selected ? Uuid::parse(*selected) : std::nullopt)
        setSelectedProviderId(id);
}

void ProviderConfigurationManager::saveProviders()
{
    if (m_unreadableData) {
        m_defaults.setData(unreadableProvidersKey, *m_unreadableData);
        m_unreadableData.reset();
    }
    m_defaults.setData(SettingsKeys::providers, Provider::encodeList(m_providers));
    if (m_selectedProviderId)
        m_defaults.setString(SettingsKeys::selectedProvider, Uuid::text(*m_selectedProviderId));
    else
        m_defaults.remove(SettingsKeys::selectedProvider);
}

void ProviderConfigurationManager::commit()
{
    saveProviders();
    OpenAIService &service = m_service ? *m_service : OpenAIService::shared();
    service.configure(activeConfiguration());
    NotificationCenter::defaultCenter().post(NotificationName::openAIServiceReloaded);
}

void ProviderConfigurationManager::throwIfNameTaken(const QString &name, const QUuid &exceptId) const
{
    const bool taken = std::any_of(m_providers.cbegin(), m_providers.cend(), [&](const Provider &p) {
        return p.id != exceptId && p.name == name;
    });
    if (taken)
        throw ProviderError::duplicateProviderName(name);
}

void ProviderConfigurationManager::addProvider(const Provider &provider, const QString &apiKey)
{
    throwIfNameTaken(provider.name, QUuid());
    KeychainHelper::save(accountName(provider.id), apiKey);
    const bool wasEmpty = m_providers.isEmpty();
    setProviders(m_providers + QList<Provider>{provider});
    if (wasEmpty || !m_selectedProviderId)
        setSelectedProviderId(provider.id);
    commit();
}

void ProviderConfigurationManager::updateProvider(const Provider &provider, const std::optional<QString> &apiKey)
{
    const qsizetype index = indexOf(provider.id);
    if (index < 0)
        throw ProviderError::providerNotFound(provider.id);
    throwIfNameTaken(provider.name, provider.id);
    if (apiKey)
        KeychainHelper::save(accountName(provider.id), *apiKey);
    QList<Provider> providers = m_providers;
    providers[index] = provider;
    setProviders(providers);
    commit();
}

void ProviderConfigurationManager::deleteProvider(const Provider &provider)
{
    KeychainHelper::remove(accountName(provider.id));
    try {
        KeychainHelper::remove(KeychainHelper::legacyAccountName(provider.name));
    } catch (const KeychainError &) {
        // The legacy item is only tidied up; its failure does not stop the deletion.
    }
    QList<Provider> providers = m_providers;
    providers.removeIf([&provider](const Provider &p) { return p.id == provider.id; });
    setProviders(providers);
    if (m_selectedProviderId == provider.id)
        setSelectedProviderId(providers.isEmpty() ? std::nullopt : std::optional<QUuid>(providers.first().id));
    commit();
}

void ProviderConfigurationManager::selectProvider(const QUuid &id)
{
    setSelectedProviderId(id);
    commit();
}

void ProviderConfigurationManager::addModel(const QUuid &providerId, const QString &model)
{
    const qsizetype index = indexOf(providerId);
    if (index < 0 || m_providers.at(index).models.contains(model))
        return;
    QList<Provider> providers = m_providers;
    providers[index].models.append(model);
    setProviders(providers);
    saveProviders();
}

void ProviderConfigurationManager::removeModel(const QUuid &providerId, const QString &model)
{
    const qsizetype index = indexOf(providerId);
    if (index < 0)
        return;
    QList<Provider> providers = m_providers;
    Provider &provider = providers[index];
    provider.models.removeAll(model);
    if (provider.selectedModel == model)
        provider.selectedModel = provider.models.isEmpty() ? std::nullopt : std::optional(provider.models.first());
    setProviders(providers);
    saveProviders();
}

void ProviderConfigurationManager::setSelectedModel(const QUuid &providerId, const QString &model)
{
    const qsizetype index = indexOf(providerId);
    if (index < 0)
        return;
    QList<Provider> providers = m_providers;
    providers[index].selectedModel = model;
    setProviders(providers);
    commit();
}

ActiveConfiguration ProviderConfigurationManager::activeConfiguration() const
{
    const std::optional<QString> selected = m_defaults.string(SettingsKeys::selectedProvider);
    const std::optional<QUuid> id = selected ? Uuid::parse(*selected) : std::nullopt;
    const std::optional<QByteArray> stored = m_defaults.data(SettingsKeys::providers);
    if (!id || !stored)
        return {};
    const auto providers = Provider::decodeList(*stored);
    if (!providers)
        return {};
    for (const Provider &provider : *providers) {
        if (provider.id == *id)
            return {apiKey(provider), provider.baseURL, provider.selectedModel};
    }
    return {};
}

bool ProviderConfigurationManager::hasPresetProvider(const QString &name) const
{
    return std::any_of(m_providers.cbegin(), m_providers.cend(),
                       [&name](const Provider &p) { return !p.isCustom && p.name == name; });
}

QString ProviderConfigurationManager::uniqueProviderName(const QString &name) const
{
    QStringList names;
    for (const Provider &provider : m_providers)
        names.append(provider.name);
    QString candidate = name;
    for (int number = 2; names.contains(candidate); ++number)
        candidate = name + QLatin1Char(' ') + QString::number(number);
    return candidate;
}

std::optional<QString> ProviderConfigurationManager::apiKey(const Provider &provider) const
{
    try {
        return KeychainHelper::read(accountName(provider.id));
    } catch (const KeychainError &) {
        return migrateLegacyKey(provider);
    }
}

std::optional<QString> ProviderConfigurationManager::migrateLegacyKey(const Provider &provider)
{
    const QString legacyAccount = KeychainHelper::legacyAccountName(provider.name);
    QString key;
    try {
        key = KeychainHelper::read(legacyAccount);
    } catch (const KeychainError &) {
        return std::nullopt;
    }
    try {
        KeychainHelper::save(accountName(provider.id), key);
        // Only once the key is safe under the current account does the legacy item go.
        KeychainHelper::remove(legacyAccount);
    } catch (const KeychainError &error) {
        qCWarning(lcProviderConfigurationManager) << "moving a legacy key failed:" << error.description();
    }
    return key;
}
