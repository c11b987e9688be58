#include "ui/settings/SettingsLinkHandler.h"

#include "app/state/AppState.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

SettingsLinkHandler::SettingsLinkHandler(AppState &appState, std::function<void()> openSettings, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_openSettings(std::move(openSettings))
{
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::openSettings, [this](const Notification &n) {
        const QVariant tab = n.userInfo.value(QStringLiteral("tab"));
        if (tab.typeId() == QMetaType::QString)
            m_appState.setDesiredSettingsTab(tab.toString());
        if (m_openSettings)
            m_openSettings();
    });
}
