#include "app/state/LaunchAtLoginManager.h"

#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/AutostartError.h"

#include <cstdio>

LaunchAtLoginManager &LaunchAtLoginManager::shared()
{
    static LaunchAtLoginManager *instance = new LaunchAtLoginManager(UserDefaults::standard(), AutostartEntry());
    return *instance;
}

LaunchAtLoginManager::LaunchAtLoginManager(UserDefaults &defaults, AutostartEntry entry, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_entry(std::move(entry))
{
}

bool LaunchAtLoginManager::setLaunchAtLogin(bool enabled)
{
    try {
        if (enabled)
            m_entry.enable();
        else
            m_entry.disable();
    } catch (const AutostartError &error) {
        const QString line = QStringLiteral("Failed to %1 login item: %2\n")
                                 .arg(enabled ? QStringLiteral("register") : QStringLiteral("unregister"),
                                      error.description());
        std::fputs(line.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        // The switch shows what is really registered, never a change that did not happen.
        m_defaults.setBool(SettingsKeys::launchAtLogin, m_entry.isEnabled());
        Q_EMIT failed(enabled ? QStringLiteral("Kivo could not be set to open at login. %1").arg(error.description())
                              : QStringLiteral("Kivo could not be removed from the apps that open at login. %1")
                                    .arg(error.description()));
        return false;
    }
    if (m_defaults.setBool(SettingsKeys::launchAtLogin, enabled))
        return true;
    // The setting could not be saved (the settings tell the user): the login item goes back to match it.
    try {
        if (enabled)
            m_entry.disable();
        else
            m_entry.enable();
    } catch (const AutostartError &) {
        // It is set right at the next start, from the stored setting.
    }
    return false;
}

bool LaunchAtLoginManager::syncLaunchAtLogin()
{
    const bool wish = m_defaults.boolValue(SettingsKeys::launchAtLogin);
    if (wish == m_entry.isEnabled())
        return true;
    setLaunchAtLogin(wish);
    return false;
}
