/*
 * Listens for open-settings notifications for as long as this object lives.
 */
#include "ui/settings/SettingsLinkHandler.h"

#include "app/state/AppState.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

SettingsLinkHandler::SettingsLinkHandler(AppState &appState, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
{
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::openSettings, [this](const Notification &n) {
        const QVariant tab = n.userInfo.value(QStringLiteral("tab"));
        // A missing or non-string "tab" leaves the desired tab unchanged, and the signal is
        // emitted either way.
        if (tab.typeId() == QMetaType::QString)
            m_appState.setDesiredSettingsTab(tab.toString());
        Q_EMIT settingsRequested();
    });
}
