/*
 * Shows whether the desktop's assistive technologies are on and offers to open their settings. An
 * AccessibilityTrust child does the checking, and its checked signal drives setGranted().
 * setGranted() swaps the status symbol, colour and text, and shows the explanation only while the
 * technologies are off. A check runs on each show, then again on a timer that exists only while
 * the pane is visible. A failed launch of the settings program reveals a warning with manual
 * steps.
 */
#include "ui/settings/AccessibilitySettingsView.h"

#include "platform/AccessibilityTrust.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/FormField.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

AccessibilitySettingsView::AccessibilitySettingsView(int contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_contentPadding(contentPadding)
    , m_trust(new AccessibilityTrust(this))
    , m_statusSymbol(new SystemImage(QStringLiteral("exclamationmark.circle.fill"), 12))
    , m_statusText(new StyledLabel(QString(), TextStyle::body(), DesignSystem::Colors::primary))
    , m_explanation(new StyledLabel(
          QStringLiteral("Kivo needs assistive technologies turned on to capture text from other applications."),
          TextStyle::caption(), DesignSystem::Colors::secondary))
    , m_openSettings(new ProminentButton(QStringLiteral("Open Accessibility Settings")))
    , m_launchFailure(new StyledLabel(
          QStringLiteral("No accessibility settings program was found on this desktop. Turn on assistive technologies "
                         "in your desktop's settings, or run \"gsettings set org.gnome.desktop.interface "
                         "toolkit-accessibility true\", then restart the applications to capture text from."),
          TextStyle::caption(), DesignSystem::Colors::warning))
{
    auto *status = new QHBoxLayout;
    status->setSpacing(int(DesignSystem::Spacing::small));
    status->addWidget(m_statusSymbol);
    status->addWidget(m_statusText);
    status->addStretch();

    m_explanation->setWordWrap(true);
    m_explanation->setContentsMargins(0, int(DesignSystem::Spacing::small), 0, 0);
    m_launchFailure->setWordWrap(true);
    m_launchFailure->hide();

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    stack->setSpacing(int(DesignSystem::Spacing::medium));
    stack->addLayout(status);
    stack->addWidget(m_explanation);
    stack->addSpacing(int(DesignSystem::Spacing::small));
    stack->addWidget(m_openSettings);
    stack->addWidget(m_launchFailure);

    auto *field = new FormField(QStringLiteral("Assistive Technologies"), QStringLiteral("hand.raised.fill"));
    field->addContent(new MaterialCard(content));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::large));
    layout->addWidget(field);
    layout->addStretch();

    // Shows the off state until the first check reports.
    setGranted(false);
    connect(m_trust, &AccessibilityTrust::checked, this, &AccessibilitySettingsView::setGranted);
    connect(m_openSettings, &QPushButton::clicked, this, &AccessibilitySettingsView::openAccessibilitySettings);
}

void AccessibilitySettingsView::setGranted(bool granted)
{
    m_statusSymbol->setName(granted ? QStringLiteral("checkmark.circle.fill")
                                    : QStringLiteral("exclamationmark.circle.fill"));
    m_statusSymbol->setColor(granted ? DesignSystem::Colors::accent.opacity(0.7)
                                     : DesignColor(QColor(255, 149, 0)).opacity(0.7));
    m_statusText->setText(granted ? QStringLiteral("Assistive technologies are on") : QStringLiteral("Assistive technologies are off"));
    m_explanation->setVisible(!granted);
}

void AccessibilitySettingsView::startPermissionCheck()
{
    // Any earlier timer is dropped first, which keeps at most one running, for example when two
    // shows arrive with no hide between them.
    stopPermissionCheck();
    m_timer = new QTimer(this);
    m_timer->setInterval(checkIntervalMilliseconds);
    // Every 2000 ms a tick asks for a fresh check; results arrive through the checked signal
    // connected in the constructor.
    connect(m_timer, &QTimer::timeout, m_trust, &AccessibilityTrust::refresh);
    m_timer->start();
}

void AccessibilitySettingsView::stopPermissionCheck()
{
    // Deleting a null pointer does nothing, so this is a no-op when no timer is running.
    delete m_timer;
    m_timer = nullptr;
}

void AccessibilitySettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Checks at once, so the status does not wait for the first timer tick.
    m_trust->refresh();
    startPermissionCheck();
}

void AccessibilitySettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // No polling while hidden, for example while another settings tab is on screen.
    stopPermissionCheck();
}

void AccessibilitySettingsView::openAccessibilitySettings()
{
    m_trust->refresh();
    // The warning shows after a failed launch and hides again after a successful one.
    m_launchFailure->setVisible(!AccessibilityTrust::openAccessibilitySettings());
}
