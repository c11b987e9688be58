/*
 * Freezes the Secret Service process. The constructor wakes the process with a keychain read, asks
 * the session bus which pid owns the name, and sends it SIGSTOP. m_pid is set only if that signal
 * succeeded, so the destructor sends SIGCONT only to a process it actually stopped.
 */
#include "support/KeyringPause.h"

#include "engine/KeychainHelper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <signal.h>

KeyringPause::KeyringPause()
{
    // One call first, so that the daemon owns its name.
    try {
        KeychainHelper::read(QStringLiteral("kivo.test.wake"));
    } catch (const KeychainError &) {
    }
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (pid.isValid() && pid.value() > 0 && ::kill(pid_t(pid.value()), SIGSTOP) == 0)
        m_pid = long(pid.value());
}

KeyringPause::~KeyringPause()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGCONT);
}
