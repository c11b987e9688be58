/*
 * Shows the placeholder of an empty conversation, depending on whether any provider is configured.
 * refresh runs at construction and on every change of the providers, the selected provider or the
 * selected persona. It sets the symbol, title, subtitle and button, makes the provider and persona
 * cards the first time a provider exists, and keeps them filled from then on. The settings key is
 * settled on show: if a window action already has Ctrl+, the view leaves the key to it and uses
 * that action's shortcut events to preselect the providers tab; otherwise the button takes the
 * key.
 */
#include "ui/chat/ChatEmptyStateView.h"

#include "app/state/AppState.h"
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"
#include "ui/chat/PersonaInfoCard.h"
#include "ui/design/ProminentButton.h"
#include "ui/chat/ProviderModelCard.h"
#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ShortcutText.h"
#include "ui/design/SystemImage.h"
#include "ui/design/Visibility.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int symbolSize = 80;
constexpr int titlePixelSize = 17;
const QKeySequence settingsKey(QStringLiteral("Ctrl+,"));

QLabel *makeLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text format, so the strings set here are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

}

ChatEmptyStateView::ChatEmptyStateView(AppState &appState, ProviderConfigurationManager &providers,
                                       PersonaManager &personas, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_providers(providers)
    , m_personas(personas)
    , m_symbol(new SystemImage(QString(), symbolSize, DesignSystem::Colors::secondary, 0.5, this))
    , m_title(makeLabel(DesignSystem::systemFont(titlePixelSize, QFont::Bold), this))
    , m_subtitle(makeLabel(DesignSystem::bodyFont(), this))
    , m_settingsButton(new ProminentButton(QStringLiteral("Open Provider Settings"), this))
{
    setObjectName(QStringLiteral("chatEmptyState"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_subtitle->setObjectName(QStringLiteral("emptyStateSubtitle"));
    // The subtitle gets side margins only, so its wrapped lines stay off the edges.
    m_subtitle->setContentsMargins(DesignSystem::value(DesignSystem::Spacing::standard), 0,
                                   DesignSystem::value(DesignSystem::Spacing::standard), 0);
    m_settingsButton->setObjectName(QStringLiteral("openProviderSettingsButton"));
    m_settingsButton->setToolTip(QStringLiteral("Open Provider Settings (%1)")
                                     .arg(ShortcutText::of(settingsKey)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::standard));
    layout->setSpacing(DesignSystem::value(DesignSystem::Spacing::large));
    // The equal stretches above and below centre the column vertically.
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addWidget(m_settingsButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_settingsButton, &QPushButton::clicked, this, &ChatEmptyStateView::openProviderSettings);
    connect(&providers, &ProviderConfigurationManager::providersChanged, this, &ChatEmptyStateView::refresh);
    connect(&providers, &ProviderConfigurationManager::selectedProviderIdChanged, this, &ChatEmptyStateView::refresh);
    connect(&personas, &PersonaManager::selectedPersonaChanged, this, &ChatEmptyStateView::refresh);
    connect(&Appearance::shared(), &Appearance::changed, this, &ChatEmptyStateView::refreshColors);
    refreshColors();
    refresh();
}

QString ChatEmptyStateView::titleText() const
{
    return m_title->text();
}

QString ChatEmptyStateView::subtitleText() const
{
    return m_subtitle->text();
}

QString ChatEmptyStateView::symbolName() const
{
    return m_symbol->name();
}

void ChatEmptyStateView::makeCards()
{
    // The cards are made only once a provider exists. After that they are kept, and hidden while
    // no provider is configured.
    m_cards = new QWidget(this);
    m_providerCard = new ProviderModelCard(m_cards);
    m_personaCard = new PersonaInfoCard(m_cards);
    auto *cards = new QVBoxLayout(m_cards);
    const int cardsInset = DesignSystem::value(DesignSystem::Spacing::large);
    cards->setContentsMargins(cardsInset, 0, cardsInset, 0);
    cards->setSpacing(DesignSystem::value(DesignSystem::Spacing::medium));
    cards->addWidget(m_providerCard);
    cards->addWidget(m_personaCard);
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The cards go just below the settings button, above the bottom stretch.
    column->insertWidget(column->indexOf(m_settingsButton) + 1, m_cards);

    SelectorManager *selector = m_appState.selectorManager();
    connect(m_providerCard, &SummaryCard::clicked, selector, &SelectorManager::toggleModelSelector);
    connect(m_personaCard, &SummaryCard::clicked, selector, &SelectorManager::showPersonaSelector);
    connect(m_personaCard, &PersonaInfoCard::clearRequested, this, &ChatEmptyStateView::clearPersona);
}

void ChatEmptyStateView::refresh()
{
    m_noProvider = m_providers.providers().isEmpty();
    m_symbol->setName(m_noProvider ? QStringLiteral("server.rack") : QStringLiteral("bubble.left.and.bubble.right"));
    m_title->setText(m_noProvider ? QStringLiteral("No Provider Configured") : QStringLiteral("Start a conversation"));
    m_subtitle->setText(m_noProvider ? QStringLiteral("Configure a provider to start chatting")
                                     : QStringLiteral("Type a message to begin chatting"));
    Visibility::set(m_settingsButton, m_noProvider);
    // With no provider the cards are hidden but keep their last contents; the next refresh with a
    // provider fills them again.
    if (m_noProvider) {
        if (m_cards)
            m_cards->hide();
        return;
    }
    if (!m_cards)
        makeCards();
    Visibility::set(m_cards, true);

    const std::optional<Provider> provider = m_providers.selectedProvider();
    // The provider card is hidden when providers exist but none is selected.
    Visibility::set(m_providerCard, provider.has_value());
    if (provider)
        m_providerCard->setProvider(*provider);
    const std::optional<Persona> persona = m_personas.selectedPersona();
    // The persona is passed even when empty, so the card also shows the no-persona case.
    m_personaCard->setPersona(persona);
}

void ChatEmptyStateView::refreshColors()
{
    // Only WindowText changes. This runs on every Appearance change, so the subtitle follows the
    // resolved secondary colour.
    QPalette palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::Colors::secondary.resolve());
    m_subtitle->setPalette(palette);
}

void ChatEmptyStateView::openProviderSettings()
{
    // The tab is set before the notification is posted.
    m_appState.setDesiredSettingsTab(AppState::defaultSettingsTab);
    NotificationCenter::defaultCenter().post(NotificationName::openSettings);
}

void ChatEmptyStateView::clearPersona()
{
    m_personas.setSelectedPersona(std::nullopt);
    // Saving after the change stores the cleared selection.
    m_personas.saveSelectedPersona();
}

void ChatEmptyStateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The settings key is bound when the view is shown rather than at construction, when the view
    // may not yet be in its window.
    bindSettingsKey();
}

void ChatEmptyStateView::bindSettingsKey()
{
    // Ctrl+, is usually the window's own Settings command: a second binding of the key would make both
    // ambiguous, so the button's key then only steers that command to the providers page.
    if (m_settingsAction)
        return;
    // Only the top-level window's own actions are searched for the key.
    const QList<QAction *> actions = window()->actions();
    for (QAction *action : actions) {
        if (action->shortcuts().contains(settingsKey)) {
            m_settingsAction = action;
            // The filter only reads the action's shortcut events. Clearing the button's shortcut
            // leaves the key with one owner.
            action->installEventFilter(this);
            m_settingsButton->setShortcut(QKeySequence());
            return;
        }
    }
    // No action owns the key, so the button takes it. This runs again on each show until an action
    // with the key turns up.
    m_settingsButton->setShortcut(settingsKey);
}

bool ChatEmptyStateView::eventFilter(QObject *watched, QEvent *event)
{
    // The tab is redirected only while the no-provider state is visible in the active window. The
    // event still goes on to the base class, so the action's own Settings command runs as usual.
    if (watched == m_settingsAction && event->type() == QEvent::Shortcut && m_noProvider && isVisible()
        && window()->isActiveWindow())
        m_appState.setDesiredSettingsTab(AppState::defaultSettingsTab);
    return QWidget::eventFilter(watched, event);
}
