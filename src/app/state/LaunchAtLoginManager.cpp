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
    switch (m_entry.state()) {
    case AutostartEntry::State::Absent:
        if (!wish)
            return true;
        setLaunchAtLogin(true);
        return false;
    case AutostartEntry::State::TurnedOff:
        // The desktop's startup settings turned the entry off (or it was edited so that it starts
        // nothing): the switch shows it off, and the entry stays as the user left it.
        if (!wish)
            return true;
        m_defaults.setBool(SettingsKeys::launchAtLogin, false);
        return false;
    case AutostartEntry::State::On:
        break;
    }
    // An entry that is on was put there or turned on by the user, here or in the desktop's settings:
    // the switch shows it on. Only a program that moved is brought up to date.
    try {
        m_entry.updateProgram();
    } catch (const AutostartError &error) {
        const QString line = QStringLiteral("Failed to update login item: %1\n").arg(error.description());
        std::fputs(line.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    }
    if (wish)
        return true;
    m_defaults.setBool(SettingsKeys::launchAtLogin, true);
    return false;
}
