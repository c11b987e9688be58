#pragma once

#include "platform/AutostartEntry.h"

#include <QObject>
#include <QString>

class UserDefaults;

// Keeps the login item (the autostart entry) and the launch-at-login setting in line. The switch
// changes the entry; at start, an entry that exists decides what the switch shows (the desktop's
// startup settings may have turned it off or on), and only a missing entry is written from the
// setting. A failed change puts the setting back to what is really registered and reports the
// failure; a registration whose setting could not be saved is undone (the settings report that failure).
class LaunchAtLoginManager : public QObject {
    Q_OBJECT
public:
    static LaunchAtLoginManager &shared();
    LaunchAtLoginManager(UserDefaults &defaults, AutostartEntry entry, QObject *parent = nullptr);

    // Registers or unregisters; true on success.
    bool setLaunchAtLogin(bool enabled);
    // True when the stored wish and the registration already agree. Otherwise: without an entry, the
    // wish true writes one; an existing entry is left on or off as it is and the setting follows it.
    // An entry that is on gets Exec's program updated when this program moved.
    bool syncLaunchAtLogin();
    // Test seam: whether the login entry is on, without reading the file.
    bool isRegistered() const { return m_entry.isEnabled(); }

Q_SIGNALS:
    // A change failed; message is for the user.
    void failed(const QString &message);

private:
    UserDefaults &m_defaults;
    AutostartEntry m_entry;
};
