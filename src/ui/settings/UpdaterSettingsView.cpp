/*
 * Builds the Updates section around an optional Updater. With none, both switches and the check
 * button are disabled and the feed note is shown. The view mirrors the updater's three flags in
 * members so the controls have a state even without one; a switch flip updates the mirror first
 * and then the updater. The check button follows the updater's canCheckForUpdates only while the
 * view is shown: showEvent reads the value and subscribes, and hideEvent drops the subscription.
 */
#include "ui/settings/UpdaterSettingsView.h"

#include "app/state/Updater.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/FormField.h"
#include "ui/settings/SettingsToggleField.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

UpdaterSettingsView::UpdaterSettingsView(Updater *updater, QWidget *parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_automaticallyChecksForUpdates(updater && updater->automaticallyChecksForUpdates())
    , m_automaticallyDownloadsUpdates(updater && updater->automaticallyDownloadsUpdates())
    , m_canCheckForUpdates(updater && updater->canCheckForUpdates())
{
    auto *field = new FormField(QStringLiteral("Updates"), QStringLiteral("arrow.clockwise"));
    m_automaticChecks =
        new SettingsToggleField(QStringLiteral("Automatically check for updates"), m_automaticallyChecksForUpdates);
    connect(m_automaticChecks, &SettingsToggleField::localIsOnChanged, this, [this](bool on) {
        m_automaticallyChecksForUpdates = on;
        // The downloads switch depends on the checks flag, so it is recomputed before the change
        // is forwarded.
        updateDownloadsDisabled();
        if (m_updater)
            m_updater->setAutomaticallyChecksForUpdates(on);
    });
    // Disabled when there is no updater or when it reports that automatic checks are unavailable.
    m_automaticChecks->setFieldDisabled(!m_updater || !m_updater->automaticChecksAvailable());
    m_automaticDownloads =
        new SettingsToggleField(QStringLiteral("Automatically download updates"), m_automaticallyDownloadsUpdates);
    connect(m_automaticDownloads, &SettingsToggleField::localIsOnChanged, this, [this](bool on) {
        m_automaticallyDownloadsUpdates = on;
        if (m_updater)
            m_updater->setAutomaticallyDownloadsUpdates(on);
    });
    updateDownloadsDisabled();

    m_feedNote = new StyledLabel(QStringLiteral("This build checks for updates only when it is built with an update "
                                                "feed. The README's \u201CSoftware updates\u201D section says how."),
                                 TextStyle::caption(), DesignSystem::Colors::secondary);
    m_feedNote->setObjectName(QStringLiteral("updateFeedNote"));
    m_feedNote->setWordWrap(true);
    m_feedNote->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::small));

    m_checkButton = new ProminentButton(QStringLiteral("Check for Updates"));
    m_checkButton->setEnabled(m_canCheckForUpdates);
    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        if (m_updater)
            m_updater->checkForUpdates();
    });
    auto *buttonRow = new QWidget;
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    buttonLayout->addStretch();
    buttonLayout->addWidget(m_checkButton);
    buttonLayout->addStretch();

    field->addContent(m_automaticChecks);
    field->addContent(m_automaticDownloads);
    field->addContent(m_feedNote);
    // The note is hidden only when an updater offers automatic checks, the same condition that
    // enables the checks switch.
    m_feedNote->setHidden(m_updater && m_updater->automaticChecksAvailable());
    field->addContent(buttonRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::large));
    layout->addWidget(field);
    layout->addStretch();
}

void UpdaterSettingsView::updateDownloadsDisabled()
{
    // The downloads switch is enabled only when checks are on, an updater exists and it offers
    // automatic downloads. For example, with checks off it stays disabled even when downloads are
    // available.
    m_automaticDownloads->setFieldDisabled(!m_automaticallyChecksForUpdates || !m_updater
                                           || !m_updater->automaticDownloadsAvailable());
}

void UpdaterSettingsView::setCanCheckForUpdates(bool canCheck)
{
    m_canCheckForUpdates = canCheck;
    m_checkButton->setEnabled(canCheck);
}

void UpdaterSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A valid connection handle means the view is already subscribed, so a repeated show event
    // does nothing.
    if (!m_updater || m_canCheckSubscription)
        return;
    // The value is read again on each show, because changes made while hidden were not heard.
    setCanCheckForUpdates(m_updater->canCheckForUpdates());
    m_canCheckSubscription = connect(m_updater, &Updater::canCheckForUpdatesChanged, this,
                                     &UpdaterSettingsView::setCanCheckForUpdates);
}

void UpdaterSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disconnect(m_canCheckSubscription);
    // Resetting the handle lets the next showEvent subscribe again.
    m_canCheckSubscription = {};
}
