/*
 * Asks the session bus's accessibility service whether its IsEnabled property is true, and finds a
 * desktop settings program for switching it on. refresh() sends one asynchronous Properties.Get
 * call, guarded by m_checking, and the watcher's finish hands the Boolean to answer(), which
 * records it and emits the signals. With no session bus, the answer is false at once and no call
 * is made. The program list is ordered once per process from XDG_CURRENT_DESKTOP, and canOpen and
 * open both walk it for the first executable found on PATH.
 */
#include "platform/AccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The accessibility bus answers quickly when it runs; a desktop without one must not stall us.
constexpr int checkTimeoutMs = 1000;

// One known settings program: the desktop names it is preferred on, compared ignoring case, and an
// argument list whose first element is the executable name looked up on PATH.
struct SettingsProgram {
    QStringList desktops; // XDG_CURRENT_DESKTOP names it belongs to
    QStringList command;
};

// A desktop may appear more than once: KDE has two entries, so a system with only one of the two
// executables still finds one.
const QList<SettingsProgram> &knownPrograms()
{
    static const QList<SettingsProgram> programs = {
        {{QStringLiteral("GNOME"), QStringLiteral("Unity")},
         {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {{QStringLiteral("KDE")}, {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")}},
        {{QStringLiteral("KDE")}, {QStringLiteral("systemsettings5"), QStringLiteral("kcm_access")}},
        {{QStringLiteral("X-Cinnamon")}, {QStringLiteral("cinnamon-settings"), QStringLiteral("universal-access")}},
        {{QStringLiteral("Budgie")}, {QStringLiteral("budgie-control-center"), QStringLiteral("universal-access")}},
        {{QStringLiteral("XFCE")}, {QStringLiteral("xfce4-accessibility-settings")}},
        {{QStringLiteral("MATE")}, {QStringLiteral("mate-at-properties")}},
    };
    return programs;
}

} // namespace

AccessibilityTrust::AccessibilityTrust(QObject *parent)
    : QObject(parent)
{
}

void AccessibilityTrust::refresh()
{
    // A check already under way answers for this call too through the same signals; no second call
    // is queued.
    if (m_checking)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Nothing can be asked without a session bus, so the answer is false at once, still through
    // answer(); checked() then fires before refresh() returns.
    if (!bus.isConnected()) {
        answer(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // The arguments of Properties.Get are the interface and the property name; the reply wraps the
    // value in a D-Bus variant.
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    // Set before the call goes out and cleared only in the finished handler, which runs later from
    // the event loop even when the call fails or times out after checkTimeoutMs.
    m_checking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, checkTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        // The watcher is deleted later, not at once, because it is the sender of the signal being
        // handled.
        watcher->deleteLater();
        m_checking = false;
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // An error, a timeout or a reply that is not a Boolean all read as not enabled: a variant
        // holding the string "true" reads false.
        const QVariant value = reply.isError() ? QVariant() : reply.value().variant();
        answer(value.typeId() == QMetaType::Bool && value.toBool());
    });
}

void AccessibilityTrust::answer(bool trusted)
{
    // The first answer always emits trustedChanged, even when it is false and equals the default
    // m_trusted, so a listener learns the initial state.
    const bool changed = !m_answered || trusted != m_trusted;
    m_trusted = trusted;
    m_answered = true;
    if (changed)
        Q_EMIT trustedChanged(trusted);
    // checked() follows every answer, changed or not, so each finished refresh() is heard.
    Q_EMIT checked(trusted);
}

const QList<QStringList> &AccessibilityTrust::settingsPrograms()
{
    // The current desktop's own program comes first; the rest follow in the order above.
    static const QList<QStringList> ordered = [] {
        // The variable may hold several names separated by colons, such as "ubuntu:GNOME". Empty
        // pieces are skipped, so an unset variable gives no desktops and every program lands in
        // others.
        const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
        QList<QStringList> own;
        QList<QStringList> others;
        for (const SettingsProgram &program : knownPrograms()) {
            bool mine = false;
            // A program is the desktop's own when any listed desktop matches any of its names,
            // ignoring case.
            for (const QString &desktop : desktops)
                mine = mine || program.desktops.contains(desktop, Qt::CaseInsensitive);
            (mine ? own : others).append(program.command);
        }
        // The order of knownPrograms() is kept within each group: under KDE both systemsettings
        // entries come first, systemsettings before systemsettings5.
        return own + others;
    }();
    return ordered;
}

namespace {

// The first installed program of the list and its arguments, with its full path first.
std::optional<QStringList> installedSettingsProgram()
{
    for (const QStringList &command : AccessibilityTrust::settingsPrograms()) {
        // findExecutable gives an empty string when the name is not on PATH, and the loop then
        // moves on to the next program.
        const QString path = QStandardPaths::findExecutable(command.first());
        if (!path.isEmpty())
            return QStringList{path} + command.mid(1);
    }
    return std::nullopt;
}

} // namespace

bool AccessibilityTrust::canOpenAccessibilitySettings()
{
    return installedSettingsProgram().has_value();
}

bool AccessibilityTrust::openAccessibilitySettings()
{
    const std::optional<QStringList> command = installedSettingsProgram();
    // The program runs directly with its arguments, with no shell. The result tells only whether
    // it started, not whether a settings page opened.
    return command && QProcess::startDetached(command->first(), command->mid(1));
}
