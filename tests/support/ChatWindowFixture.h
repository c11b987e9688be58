#pragma once

#include "app/state/AppState.h"
#include "engine/OpenAIService.h"
#include "engine/Persona.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "support/ChatFixture.h"

#include <QStringList>

#include <optional>

// What the chat window's views are built from: a chat view model talking to a FakeProvider (chat), the
// provider store and the root state over the same isolated settings. The provider store rebuilds a
// service of its own, so the chat keeps talking to the fake provider whatever is selected.
struct ChatWindowFixture {
    ChatWindowFixture();

    // Stores a provider (no key needed) and selects it.
    Provider addProvider(const QString &name = QStringLiteral("Local"),
                         const QStringList &models = {QStringLiteral("test-model")},
                         const std::optional<QString> &selectedModel = QStringLiteral("test-model"));
    // Stores exactly these providers and selects one, or none.
    void setProviders(const QList<Provider> &list, const std::optional<QUuid> &selected);
    // A provider not stored yet, on an address where nothing answers.
    static Provider makeProvider(const QString &name, bool isCustom, const QStringList &models,
                                 const std::optional<QString> &selectedModel = std::nullopt);
    // Removes every provider.
    void removeProviders();
    Persona addPersona(const QString &name, bool select);

    ChatFixture chat;
    OpenAIService storeService;
    ProviderConfigurationManager providers;
    AppState appState;
};
