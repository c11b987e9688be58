#pragma once

#include "engine/Provider.h"
#include "ui/settings/providers/ProviderSheet.h"

class ApiKeyField;
class ApiKeyPageLink;
class BaseURLField;
class ProviderConfigurationManager;

// The sheet that edits a provider: shows its name and base URL, replaces its API key (and a custom
// provider's base URL), tests the connection and saves through the store.
class EditProviderView : public ProviderSheet {
    Q_OBJECT
public:
    EditProviderView(const Provider &provider, ProviderConfigurationManager &providerManager,
                     QWidget *parent = nullptr);

    const Provider &provider() const { return m_provider; }
    QString apiKey() const;
    QString baseURL() const;

    bool canSave() const override;
    bool canTestConnection() const;
    QString testModel() const;

    // Test seams: apiKeyField(), baseURLField(), keyPageLink(), for tests that click and read them.
    ApiKeyField *apiKeyField() const { return m_apiKey; }
    // Null for a provider made from a template.
    BaseURLField *baseURLField() const { return m_baseURL; }
    ApiKeyPageLink *keyPageLink() const { return m_keyPageLink; }

protected:
    void save() override;

private:
    QWidget *makeInformationCard();
    void refresh();

    const Provider m_provider;
    ProviderConfigurationManager &m_providerManager;
    ApiKeyField *m_apiKey;
    BaseURLField *m_baseURL = nullptr;
    ApiKeyPageLink *m_keyPageLink;
};
