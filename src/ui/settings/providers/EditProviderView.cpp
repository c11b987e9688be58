/*
 * Edits a stored provider. A read-only card shows its name and base URL, a base URL entry appears
 * only for custom providers, and a key entry carries a page link when the base URL matches a
 * template that needs a key. The key is loaded asynchronously through the manager. Each key or URL
 * edit runs refresh, which places the tester and enables saving. save merges the edits into the
 * currently stored copy and passes it, with the key, to updateProvider.
 */
#include "ui/settings/providers/EditProviderView.h"

#include "engine/ProviderConfigurationManager.h"
#include "engine/ProviderTemplate.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/settings/FormField.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyPageLink.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CapsuleBadge.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// An elided label cuts a long name or URL short instead of widening the card.
QWidget *elidedLabel(const QString &text, const QFont &font, const DesignColor &color)
{
    auto *label = new ElidedLabel(color);
    label->setFont(font);
    label->setText(text);
    return label;
}

}

EditProviderView::EditProviderView(const Provider &provider, ProviderConfigurationManager &providerManager,
                                   QWidget *parent)
    : ProviderSheet(QStringLiteral("Edit Provider"), QStringLiteral("Save Changes"), parent)
    , m_provider(provider)
    , m_providerManager(providerManager)
    , m_apiKey(new ApiKeyField)
    , m_keyPageLink(new ApiKeyPageLink)
{
    auto *information = new FormField(QStringLiteral("Provider Information"), QStringLiteral("server.rack"));
    information->addContent(makeInformationCard());
    addSection(information);

    // For template providers m_baseURL stays null. Each later use checks it, and baseURL() then
    // falls back to the stored value.
    if (provider.isCustom) {
        m_baseURL = new BaseURLField;
        connect(m_baseURL, &BaseURLField::submitted, this, &ProviderSheet::submit);
        addSection(m_baseURL);
    }

    auto *keySection = new QWidget;
    auto *keyLayout = new QVBoxLayout(keySection);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(int(DesignSystem::Spacing::medium));
    keyLayout->addWidget(m_apiKey);
    keyLayout->addWidget(m_keyPageLink);
    addSection(keySection);
    connect(m_apiKey, &ApiKeyField::submitted, this, &ProviderSheet::submit);
    // The template is found by the provider's base URL, not by its name.
    const ProviderTemplate *preset = provider.isCustom ? nullptr : ProviderTemplate::withBaseURL(provider.baseURL);
    if (preset && preset->needsKey)
        m_keyPageLink->setPageURL(preset->keyPage);

    // The key arrives from the keyring thread; what the user typed meanwhile is kept.
    m_providerManager.requestApiKey(provider, this,
                                    [this](const std::optional<QString> &key, const std::optional<KeychainError> &) {
                                        // A failed or empty lookup, or a key the user has already
                                        // typed, leaves the field untouched.
                                        if (key && m_apiKey->key().isEmpty())
                                            m_apiKey->setKey(*key);
                                    });
    if (m_baseURL)
        m_baseURL->setUrl(provider.baseURL);
    // The listeners are connected after the initial URL is set, so filling the fields does not run
    // refresh; the single call below does that once.
    connect(m_apiKey, &ApiKeyField::keyChanged, this, &EditProviderView::refresh);
    if (m_baseURL)
        connect(m_baseURL, &BaseURLField::urlChanged, this, &EditProviderView::refresh);
    refresh();
    m_apiKey->input()->setFocus();
}

QWidget *EditProviderView::makeInformationCard()
{
    auto *content = new QWidget;
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(int(DesignSystem::Spacing::small));
    nameLine->addWidget(elidedLabel(m_provider.name, TextStyle::headline(), DesignSystem::Colors::primary));
    if (m_provider.isCustom)
        nameLine->addWidget(new CapsuleBadge(QStringLiteral("Custom"), DesignSystem::Colors::secondary.opacity(0.2),
                                             DesignSystem::Colors::primary));
    nameLine->addStretch();
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::base));
    layout->setSpacing(int(DesignSystem::Spacing::xs));
    layout->addLayout(nameLine);
    layout->addWidget(elidedLabel(m_provider.baseURL, TextStyle::caption(), DesignSystem::Colors::secondary));
    return new MaterialCard(content);
}

QString EditProviderView::apiKey() const
{
    return m_apiKey->key();
}

QString EditProviderView::baseURL() const
{
    // The text is returned untrimmed; refresh and save trim it themselves.
    return m_baseURL ? m_baseURL->url() : m_provider.baseURL;
}

bool EditProviderView::canSave() const
{
    // The key is always required, and the base URL only for a custom provider, since a template's
    // URL cannot be edited here.
    return !apiKey().isEmpty() && (!m_provider.isCustom || !baseURL().isEmpty());
}

bool EditProviderView::canTestConnection() const
{
    // A test also needs a model: either the selected one or at least one in the list.
    return !apiKey().isEmpty() && !baseURL().isEmpty()
           && (m_provider.selectedModel.has_value() || !m_provider.models.isEmpty());
}

QString EditProviderView::testModel() const
{
    // Example: with no selected model and models ["a", "b"], the result is "a". With no models at
    // all, it is an empty string, which canTestConnection has already excluded.
    return m_provider.selectedModel.value_or(m_provider.models.value(0));
}

void EditProviderView::refresh()
{
    // The tester receives the trimmed URL that save would store, together with whether a test is
    // currently possible.
    placeTester(canTestConnection(), apiKey(), baseURL().trimmed(), testModel());
    setSaveEnabled(canSave());
}

void EditProviderView::save()
{
    // The sheet edits only the base URL and the key: everything else is taken as stored now, so that a
    // model chosen or added elsewhere while the sheet was open is kept.
    Provider changed = m_provider;
    // If no stored provider has this id, for instance because it was removed meanwhile, the copy
    // taken when the sheet opened is used.
    for (const Provider &stored : m_providerManager.providers()) {
        if (stored.id == m_provider.id)
            changed = stored;
    }
    // Only a custom provider takes the edited URL. A template's URL stays as stored.
    if (changed.isCustom)
        changed.baseURL = baseURL().trimmed();
    // The key is passed as typed. The same value goes to saveCompletion, along with the prefix
    // used for an error message.
    const QString key = apiKey();
    m_providerManager.updateProvider(changed, key, this,
                                     saveCompletion(QStringLiteral("Failed to update provider: "), key));
}
