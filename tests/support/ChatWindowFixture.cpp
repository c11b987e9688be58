/*
 * Adds a provider store and app state to a ChatFixture, both reading the chat's own settings.
 * Provider helpers write the encoded provider list and the selected provider into those settings,
 * then call loadProviders(), so every change goes through the stored form. The persona helper adds
 * a persona with a fixed prompt and can also select it and save the selection.
 */
#include "support/ChatWindowFixture.h"

#include "engine/SettingsKeys.h"
#include "engine/Uuid.h"

ChatWindowFixture::ChatWindowFixture()
    : providers(chat.defaults, &storeService)
    , appState(chat.defaults)
{
}

Provider ChatWindowFixture::addProvider(const QString &name, const QStringList &models,
                                        const std::optional<QString> &selectedModel)
{
    // The new provider points at the fake provider's /v1 and has true as its fourth field, which
    // makeProvider fills from isCustom. It is appended to the current list and becomes the
    // selected provider.
    const Provider provider{QUuid::createUuid(), name, chat.provider.url(QStringLiteral("/v1")).toString(), true,
                            models, selectedModel};
    QList<Provider> list = providers.providers();
    list.append(provider);
    chat.defaults.setData(SettingsKeys::providers, Provider::encodeList(list));
    chat.defaults.setString(SettingsKeys::selectedProvider, Uuid::text(provider.id));
    // Writing the settings alone does not change the store's list. loadProviders() reads it back
    // from them.
    providers.loadProviders();
    return provider;
}

void ChatWindowFixture::setProviders(const QList<Provider> &list, const std::optional<QUuid> &selected)
{
    chat.defaults.setData(SettingsKeys::providers, Provider::encodeList(list));
    // With no selection given, the stored selection is removed rather than left pointing at an old
    // provider.
    if (selected)
        chat.defaults.setString(SettingsKeys::selectedProvider, Uuid::text(*selected));
    else
        chat.defaults.remove(SettingsKeys::selectedProvider);
    providers.loadProviders();
}

Provider ChatWindowFixture::makeProvider(const QString &name, bool isCustom, const QStringList &models,
                                         const std::optional<QString> &selectedModel)
{
    // Unlike addProvider, this stores nothing and does not use the fake provider's address. Pass
    // the result to setProviders to put it in place.
    return Provider{QUuid::createUuid(), name, QStringLiteral("http://127.0.0.1:9/v1"), isCustom, models, selectedModel};
}

void ChatWindowFixture::removeProviders()
{
    // Stores an empty encoded list and drops the selection, then reloads.
    chat.defaults.setData(SettingsKeys::providers, Provider::encodeList({}));
    chat.defaults.remove(SettingsKeys::selectedProvider);
    providers.loadProviders();
}

Persona ChatWindowFixture::addPersona(const QString &name, bool select)
{
    chat.personas.addPersona(name, QStringLiteral("Answer as %1.").arg(name));
    // The new persona is taken as the last one in the store's list after adding. Selecting it is
    // saved straight away, so it survives a reload from the settings.
    const Persona persona = chat.personas.personas().constLast();
    if (select) {
        chat.personas.setSelectedPersona(persona);
        chat.personas.saveSelectedPersona();
    }
    return persona;
}
