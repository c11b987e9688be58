#include "ui/settings/SettingsView.h"

#include "app/AppState.h"
#include "app/LaunchAtLoginManager.h"
#include "app/Updater.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString tabLabel(const QString &tag)
{
    return tag == QLatin1String("Accessibility") ? QStringLiteral("Text Capture") : tag;
}

}

SettingsView::SettingsView(AppState &appState, Updater *updater, QWidget *parent)
    : SettingsView(appState, updater, UserDefaults::standard(), parent)
{
}

SettingsView::SettingsView(AppState &appState, Updater *updater, UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_defaults(defaults)
    , m_tabs(new QTabWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    for (const QString &tag : tabTags) {
        QWidget *page = tag == QLatin1String("UI")        ? makeUiPage()
                        : tag == QLatin1String("Updates") ? makeUpdatesPage(updater)
                                                          : new QLabel(tabLabel(tag));
        page->setObjectName(tag);
        m_tabs->addTab(page, tabLabel(tag));
    }
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsView::selectedTabChanged);
    connect(&appState, &AppState::desiredSettingsTabChanged, this,
            [this] { selectTab(m_appState.desiredSettingsTab()); });
}

QWidget *SettingsView::makeUiPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *launchAtLogin = new QCheckBox(QStringLiteral("Launch at login"), page);
    launchAtLogin->setObjectName(QStringLiteral("launchAtLoginSwitch"));
    launchAtLogin->setChecked(m_defaults.boolValue(SettingsKeys::launchAtLogin));
    connect(launchAtLogin, &QCheckBox::clicked, this, [this](bool on) {
        m_defaults.setBool(SettingsKeys::launchAtLogin, on);
        LaunchAtLoginManager::shared().setLaunchAtLogin(on);
    });
    connect(&m_defaults, &UserDefaults::changed, launchAtLogin, [this, launchAtLogin](const QString &key) {
        if (key == SettingsKeys::launchAtLogin)
            launchAtLogin->setChecked(m_defaults.boolValue(SettingsKeys::launchAtLogin));
    });
    layout->addWidget(launchAtLogin);
    layout->addStretch();
    return page;
}

QWidget *SettingsView::makeUpdatesPage(Updater *updater)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *check = new QPushButton(QStringLiteral("Check for Updates"), page);
    check->setEnabled(updater && updater->canCheckForUpdates());
    if (updater) {
        connect(updater, &Updater::canCheckForUpdatesChanged, check, &QPushButton::setEnabled);
        connect(check, &QPushButton::clicked, updater, &Updater::checkForUpdates);
    }
    layout->addWidget(check);
    layout->addStretch();
    return page;
}

QString SettingsView::selectedTab() const
{
    return m_tabs->currentWidget() ? m_tabs->currentWidget()->objectName() : QString();
}

void SettingsView::selectTab(const QString &tag)
{
    const qsizetype index = tabTags.indexOf(tag);
    if (index >= 0)
        m_tabs->setCurrentIndex(int(index));
}

void SettingsView::selectedTabChanged()
{
    const QString tag = selectedTab();
    m_defaults.setString(SettingsKeys::lastSelectedSettingsTab, tag);
    if (m_appState.desiredSettingsTab() != tag)
        m_appState.setDesiredSettingsTab(tag);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    selectTab(m_appState.desiredSettingsTab());
}

void SettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_defaults.setString(SettingsKeys::lastSelectedSettingsTab, selectedTab());
}
