/*
 * Builds the providers page and keeps it in step with the provider store. The constructor lays out
 * the empty state, a scroll area of cards and the add button, and connects syncCards to the
 * store's provider and selection changes. syncCards keeps, creates or drops cards by provider id,
 * then gives each card its provider's value, selection and expansion. Card clicks go through
 * selectCard, which toggles m_expandedProviderId and asks the store to select.
 * setExpandedProviderId opens one card, and scrollToCard animates it to the middle of the
 * viewport. Sheets and alerts are held by QPointer, so a deleted one reads as null.
 */
#include "ui/settings/providers/ProviderConfigurationView.h"

#include "engine/ProviderConfigurationManager.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/OverlayScrollBarStyle.h"
#include "ui/design/SystemImage.h"
#include "ui/design/KeyedWidgets.h"
#include "ui/settings/DeleteConfirmation.h"
#include "ui/settings/SaveFailureAlert.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/EditProviderView.h"
#include "ui/settings/providers/ProviderCard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Length of the animated scroll that centres a newly expanded card.
constexpr int scrollMilliseconds = 300;

// A sheet or alert that has closed may wait a moment for its deletion: it no longer counts.
bool isOpen(const QWidget *presentation)
{
    return presentation && presentation->isVisible();
}

}

ProviderConfigurationView::ProviderConfigurationView(ProviderConfigurationManager &providerManager,
                                                     int contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_providerManager(providerManager)
    , m_emptyState(makeEmptyState())
    , m_scroll(new QScrollArea)
    , m_list(new QVBoxLayout)
    , m_addButton(new ProminentButton(QStringLiteral("Add Provider")))
    , m_scrollAnimation(new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this))
{
    // The cards sit in m_list inside an outer column that ends in a stretch, so a short list stays
    // at the top instead of spreading its cards over the viewport.
    auto *listWidget = new QWidget;
    auto *listLayout = new QVBoxLayout(listWidget);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(int(DesignSystem::Spacing::medium));
    listLayout->addLayout(m_list);
    listLayout->addStretch();
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab passes over the scroll area itself to the widgets it holds.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The list widget follows the viewport's width; with the horizontal bar switched off, the
    // cards keep to the viewport's width instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBarStyle::apply(m_scroll->verticalScrollBar());
    m_scroll->setWidget(listWidget);
    m_scrollAnimation->setDuration(scrollMilliseconds);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    m_addButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(contentPadding, 0, contentPadding, 0);
    buttonRow->addWidget(m_addButton);
    connect(m_addButton, &QPushButton::clicked, this, &ProviderConfigurationView::showAddProvider);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::large));
    // The empty state and the scroll area share the space above the button with the same stretch;
    // syncCards shows only one of them.
    layout->addWidget(m_emptyState, 1);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buttonRow);

    // Both store signals lead to syncCards, so a change of the active provider alone also
    // refreshes every card's selected flag.
    connect(&m_providerManager, &ProviderConfigurationManager::providersChanged, this,
            &ProviderConfigurationView::syncCards);
    connect(&m_providerManager, &ProviderConfigurationManager::selectedProviderIdChanged, this,
            &ProviderConfigurationView::syncCards);
    // The add and edit sheets tell of their own failures; those of selections, models and deletions
    // made on the page are told here.
    connect(&m_providerManager, &ProviderConfigurationManager::saveFailed, this, [this](const QString &reason) {
        // The alert appears only while the page is on screen and no add sheet, edit sheet or
        // earlier failure alert is open, so failures do not stack alerts.
        if (isVisible() && !isOpen(m_addSheet) && !isOpen(m_editSheet) && !isOpen(m_saveFailureAlert))
            m_saveFailureAlert = SaveFailureAlert::open(window(), reason);
    });
    // Fills the page from the store's current state before any change arrives.
    syncCards();
}

QWidget *ProviderConfigurationView::makeEmptyState()
{
    auto *state = new QWidget;
    auto *layout = new QVBoxLayout(state);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::xxl));
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addStretch();
    layout->addWidget(new SystemImage(QStringLiteral("server.rack"), 32, DesignSystem::Colors::secondary, 0.7), 0,
                      Qt::AlignHCenter);
    layout->addWidget(
        new StyledLabel(QStringLiteral("No Providers Configured"), TextStyle::headline(), DesignSystem::Colors::secondary),
        0, Qt::AlignHCenter);
    auto *hint = new StyledLabel(QStringLiteral("Add a provider to start using Kivo"), TextStyle::subheadline(),
                                 DesignSystem::Colors::secondary);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch();
    return state;
}

AddProviderView *ProviderConfigurationView::addProviderSheet() const
{
    return isOpen(m_addSheet) ? m_addSheet.data() : nullptr;
}

EditProviderView *ProviderConfigurationView::editProviderSheet() const
{
    return isOpen(m_editSheet) ? m_editSheet.data() : nullptr;
}

QMessageBox *ProviderConfigurationView::deleteAlert() const
{
    return isOpen(m_deleteAlert) ? m_deleteAlert.data() : nullptr;
}

QMessageBox *ProviderConfigurationView::saveFailureAlert() const
{
    return isOpen(m_saveFailureAlert) ? m_saveFailureAlert.data() : nullptr;
}

QList<ProviderCard *> ProviderConfigurationView::cards() const
{
    QList<ProviderCard *> list;
    // Walks the store's list rather than the hash, whose order is arbitrary, so the result follows
    // the store's order; ids without a card are left out.
    for (const Provider &provider : m_providerManager.providers()) {
        if (ProviderCard *card = m_cards.value(provider.id))
            list.append(card);
    }
    return list;
}

ProviderCard *ProviderConfigurationView::makeCard(const Provider &provider)
{
    // The id is copied once because the card stays keyed by it; the rest of the provider may
    // change while the card lives.
    const QUuid id = provider.id;
    auto *card = new ProviderCard(provider, m_providerManager);
    // The card's value, not the one it was built with: the card outlives it.
    connect(card, &ProviderCard::selectRequested, this, [this, card] { selectCard(card->provider()); });
    connect(card, &ProviderCard::editRequested, this, [this, card] { editProvider(card->provider()); });
    connect(card, &ProviderCard::deleteRequested, this, [this, card] { confirmDelete(card->provider()); });
    // Model changes name the provider only by id, so they reach the store without the card's
    // current value.
    connect(card, &ProviderCard::modelSelectRequested, this,
            [this, id](const QString &model) { m_providerManager.setSelectedModel(id, model); });
    connect(card, &ProviderCard::addModelRequested, this,
            [this, id](const QString &model) { m_providerManager.addModel(id, model); });
    connect(card, &ProviderCard::removeModelRequested, this,
            [this, id](const QString &model) { m_providerManager.removeModel(id, model); });
    return card;
}

void ProviderConfigurationView::syncCards()
{
    const QList<Provider> providers = m_providerManager.providers();
    QList<QUuid> ids;
    for (const Provider &provider : providers)
        ids.append(provider.id);
    // The keyboard on a card deleted goes to the next card, or the one before, or Add Provider.
    const bool focusLeft = KeyedWidgets::sync(m_cards, m_list, ids, [this, &providers](const QUuid &id) {
        // Dereferences find_if's result without a check: the factory expects an id from providers,
        // the list the ids were taken from.
        return makeCard(*std::find_if(providers.cbegin(), providers.cend(),
                                      [&id](const Provider &provider) { return provider.id == id; }));
    });
    // When sync reports that the focus had to leave the cards, the Add Provider button takes it.
    // This is the last step of the order given in the comment above.
    if (focusLeft)
        m_addButton->setFocus(Qt::OtherFocusReason);
    const std::optional<QUuid> selected = m_providerManager.selectedProviderId();
    for (const Provider &provider : providers) {
        ProviderCard *card = m_cards.value(provider.id);
        // Every card, new or kept, gets the store's current value, so a kept card shows edits
        // without being rebuilt.
        card->setProvider(provider);
        card->setSelected(selected == provider.id);
        // Expansion comes from the page's own m_expandedProviderId, not the store, so a store
        // change does not move the expansion to another card.
        card->setExpanded(m_expandedProviderId == provider.id);
    }
    // With no providers the empty state replaces the scroll area. For example, after the last
    // provider is deleted the list hides and the hint appears.
    m_emptyState->setVisible(providers.isEmpty());
    m_scroll->setVisible(!providers.isEmpty());
}

void ProviderConfigurationView::selectCard(const Provider &provider)
{
    // A click on the card that is already expanded only collapses it; the store's selection stays
    // as it is.
    if (m_expandedProviderId == provider.id) {
        setExpandedProviderId(std::nullopt);
        return;
    }
    // Any other card becomes the store's active provider and is expanded, which collapses the card
    // that was expanded before.
    m_providerManager.selectProvider(provider.id);
    setExpandedProviderId(provider.id);
}

void ProviderConfigurationView::setExpandedProviderId(const std::optional<QUuid> &id)
{
    // Setting the same id again does nothing, so no second scroll animation starts.
    if (m_expandedProviderId == id)
        return;
    m_expandedProviderId = id;
    // Walks every card, so at most one ends up expanded; nullopt matches none and collapses them
    // all.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setExpanded(id == it.key());
    if (id)
        scrollToCard(*id);
}

void ProviderConfigurationView::scrollToCard(const QUuid &id)
{
    // Once the expanded card has its new height.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // The call is queued, so this runs after the current events. Sending the pending
            // layout requests first makes the card's geometry show its expanded height.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ProviderCard *card = m_cards.value(id);
            // The card may have been removed before the queued call ran; then nothing scrolls.
            if (!card)
                return;
            QScrollBar *bar = m_scroll->verticalScrollBar();
            // The card's geometry is in the list widget's coordinates, which are the scroll
            // content's, so its centre can be compared with scroll-bar values.
            const int centre = card->geometry().center().y();
            // For example, a centre at 900 in a 400-high viewport gives 700, which is then clamped
            // into the bar's range. A card near the top gives a negative value, which is clamped
            // to the minimum.
            const int target = qBound(bar->minimum(), centre - m_scroll->viewport()->height() / 2, bar->maximum());
            // Stopping first lets a new target take over a scroll that is still running, starting
            // from wherever the bar is now.
            m_scrollAnimation->stop();
            m_scrollAnimation->setStartValue(bar->value());
            m_scrollAnimation->setEndValue(target);
            m_scrollAnimation->start();
        },
        Qt::QueuedConnection);
}

void ProviderConfigurationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the page is shown, the card of the store's selected provider is expanded; when no
    // provider is selected, all cards collapse.
    setExpandedProviderId(m_providerManager.selectedProviderId());
}

template<typename Sheet>
void ProviderConfigurationView::present(QPointer<Sheet> &slot, Sheet *sheet)
{
    // The slot is set before open, so isOpen sees the sheet at once. Finishing deletes the sheet
    // later, and the QPointer then reads null.
    slot = sheet;
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->open();
}

void ProviderConfigurationView::showAddProvider()
{
    // A second click while the add sheet is open is ignored; the same guard keeps to one edit
    // sheet and one delete alert.
    if (isOpen(m_addSheet))
        return;
    present(m_addSheet, new AddProviderView(m_providerManager, window()));
}

void ProviderConfigurationView::editProvider(const Provider &provider)
{
    if (isOpen(m_editSheet))
        return;
    present(m_editSheet, new EditProviderView(provider, m_providerManager, window()));
}

void ProviderConfigurationView::confirmDelete(const Provider &provider)
{
    if (isOpen(m_deleteAlert))
        return;
    // The card is not removed here; the page waits for the store's change signals to drop it.
    m_deleteAlert = DeleteConfirmation::open(window(), QStringLiteral("Delete Provider"),
                                             QStringLiteral("Are you sure you want to delete ") + provider.name
                                                 + QStringLiteral("? This action cannot be undone."),
                                             [this, provider] {
                                                 // A key that cannot be removed keeps the provider; the page
                                                 // shows no message for it.
                                                 m_providerManager.deleteProvider(provider, this, [](const std::optional<QString> &) {});
                                             });
}
