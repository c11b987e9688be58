/*
 * Listens to this process's own AT-SPI traffic the way a screen reader does. startBus() reuses the
 * session's accessibility bus or launches one, switches it on, and opens a private connection to
 * its address. listen() subscribes to the object and focus signals, registers with the registry,
 * and waits until a probe widget's event comes back. From then on, received() turns each signal
 * into an Event in m_events. The query helpers call back over the bus with BlockWithGui, so this
 * same process can answer while it waits. start() is the only way to make a log, and it returns
 * null if either step fails.
 */
#include "support/AtSpiEventLog.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDBusConnectionInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QHash>
#include <QTest>
#include <QWidget>

namespace {

const QString accessiblePathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString objectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString focusEvents = QStringLiteral("org.a11y.atspi.Event.Focus");

// Sets org.a11y.Status.IsEnabled through the bus launcher's Properties interface on the session
// bus. An error reply or a missing reply gives false.
bool setAccessibilityEnabled(bool enabled)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// "StateChanged" as a reader names it: "state-changed".
QString dashed(const QString &member)
{
    QString out;
    for (const QChar c : member) {
        if (c.isUpper() && !out.isEmpty())
            out += u'-';
        out += c.toLower();
    }
    return out;
}

}

void AtSpiEventLog::ensureAccessibility()
{
    // qputenv overwrites any value already in the environment.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

AtSpiEventLog::AtSpiEventLog() = default;

// The connection object is dropped before the named connection is closed. The launcher runs only
// if startBus() started it, and only then is it terminated and waited for.
AtSpiEventLog::~AtSpiEventLog()
{
    m_bus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("kivo-test-atspi-listener"));
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.terminate();
        m_launcher.waitForFinished();
    }
}

std::unique_ptr<AtSpiEventLog> AtSpiEventLog::start()
{
    // new is used because the constructor is private, which rules out make_unique.
    std::unique_ptr<AtSpiEventLog> log(new AtSpiEventLog);
    if (!log->startBus() || !log->listen())
        return nullptr;
    return log;
}

bool AtSpiEventLog::startBus()
{
    QDBusConnectionInterface *session = QDBusConnection::sessionBus().interface();
    // An accessibility bus that is already registered is reused, and in that case no launcher is
    // started.
    if (!session->isServiceRegistered(QStringLiteral("org.a11y.Bus"))) {
        // The switch is kept in GSettings; the sealed session has no dconf service to store it in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_launcher.setProcessEnvironment(environment);
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        if (!m_launcher.waitForStarted())
            return false;
        // Polls for up to 10 s until the launcher's name appears on the session bus.
        if (!QTest::qWaitFor([&] { return session->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(); },
                             10000)) {
            qWarning("AtSpiEventLog: no accessibility bus");
            return false;
        }
    }
    if (!setAccessibilityEnabled(true)) {
        qWarning("AtSpiEventLog: the accessibility bus cannot be switched on");
        return false;
    }
    // The accessibility bus has its own address, which comes from GetAddress. The destructor
    // closes the connection by the same fixed name.
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    if (!address.isValid())
        return false;
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address.value(), QStringLiteral("kivo-test-atspi-listener")));
    return m_bus->isConnected();
}

bool AtSpiEventLog::listen()
{
    // Six Object signal members are subscribed from any sender and any path, and all of them go to
    // received().
    for (const QString &member : {QStringLiteral("StateChanged"), QStringLiteral("TextChanged"),
                                  QStringLiteral("PropertyChange"), QStringLiteral("ChildrenChanged"),
                                  QStringLiteral("TextCaretMoved"), QStringLiteral("TextSelectionChanged")})
        m_bus->connect(QString(), QString(), objectEvents, member, this, SLOT(received(QDBusMessage)));
    m_bus->connect(QString(), QString(), focusEvents, QStringLiteral("Focus"), this, SLOT(received(QDBusMessage)));
    // Qt sends the events of a kind once a listener for it has registered with the registry.
    for (const QString &kind : {QStringLiteral("object:"), QStringLiteral("focus:")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        call << kind;
        const QDBusMessage reply = m_bus->call(call);
        // The first registration the registry refuses ends listen() with false.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning("AtSpiEventLog: the registry refused %s: %s", qPrintable(kind), qPrintable(reply.errorMessage()));
            return false;
        }
    }
    // Heard once a probe's name change comes back over the bus.
    QWidget probe;
    probe.setObjectName(QStringLiteral("probe"));
    const auto heard = [&] {
        QAccessibleEvent named(&probe, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QTest::qWait(50);
        for (const Event &event : std::as_const(m_events)) {
            if (event.kind == QLatin1String("object:property-change:accessible-name"))
                return true;
        }
        return false;
    };
    if (!QTest::qWaitFor(heard, 20000)) {
        qWarning("AtSpiEventLog: the application sends no events");
        return false;
    }
    m_events.clear();
    return true;
}

// Focus events become "focus:" with no detail. Any other event becomes "object:" plus its dashed
// member, then ":" and the first argument when that argument is non-empty. For example,
// StateChanged with "showing" gives "object:state-changed:showing".
QString AtSpiEventLog::kindOf(const QDBusMessage &message)
{
    QString kind = message.interface() == focusEvents ? QStringLiteral("focus:")
                                                      : QStringLiteral("object:") + dashed(message.member());
    const QString detail = message.arguments().value(0).toString();
    if (!detail.isEmpty() && message.interface() != focusEvents)
        kind += u':' + detail;
    return kind;
}

void AtSpiEventLog::received(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    Event event;
    event.kind = kindOf(message);
    // Arguments 1 to 3 become detail1, detail2 and the unwrapped data. QList::value gives a
    // default value for any argument that is missing, so a short message leaves 0 and an invalid
    // QVariant.
    event.detail1 = arguments.value(1).toInt();
    event.detail2 = arguments.value(2).toInt();
    event.data = arguments.value(3).value<QDBusVariant>().variant();
    event.path = message.path();
    event.service = message.service();
    m_events.append(event);
}

QAccessibleInterface *AtSpiEventLog::source(const Event &event)
{
    if (!event.path.startsWith(accessiblePathPrefix))
        return nullptr;
    bool ok = false;
    // "/org/a11y/atspi/accessible/42" yields id 42. A tail that is not an unsigned number fails
    // toUInt and gives null.
    const QAccessible::Id id = event.path.mid(accessiblePathPrefix.size()).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

QString AtSpiEventLog::pathOf(QAccessibleInterface *iface)
{
    return accessiblePathPrefix + QString::number(QAccessible::uniqueId(iface));
}

QList<AtSpiEventLog::Event> AtSpiEventLog::eventsOf(QAccessibleInterface *iface) const
{
    const QString path = pathOf(iface);
    QList<Event> found;
    for (const Event &event : m_events) {
        if (event.path == path)
            found.append(event);
    }
    return found;
}

// Replays the text events of each path to rebuild that object's text. An insert position is
// clamped to the current length. A delete removes detail2 characters starting at detail1. When a
// Notification object becomes showing (detail1 1), its text as rebuilt so far is appended. For
// example, inserting "Saved" at 0 and then showing gives "Saved".
QStringList AtSpiEventLog::announcements() const
{
    // A reader keeps each object's text as the events tell it.
    QHash<QString, QString> texts;
    QStringList said;
    for (const Event &event : m_events) {
        QString &text = texts[event.path];
        if (event.kind == QLatin1String("object:text-changed:insert")) {
            text.insert(std::clamp<qsizetype>(event.detail1, 0, text.size()), event.data.toString());
        } else if (event.kind == QLatin1String("object:text-changed:delete")) {
            text.remove(event.detail1, event.detail2);
        } else if (event.kind == QLatin1String("object:state-changed:showing") && event.detail1 == 1) {
            QAccessibleInterface *iface = source(event);
            if (iface && iface->role() == QAccessible::Notification)
                said.append(text);
        }
    }
    return said;
}

QString AtSpiEventLog::roleName(const Event &event) const
{
    return roleNameAt(event.service, event.path);
}

QString AtSpiEventLog::roleNameAt(const QString &service, const QString &path) const
{
    // The call is answered by this process: the wait lets its event loop run.
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                                            QStringLiteral("GetRoleName"));
    // Waits at most 5 s. An error or a timeout gives an empty string.
    const QDBusReply<QString> reply = m_bus->call(call, QDBus::BlockWithGui, 5000);
    return reply.isValid() ? reply.value() : QString();
}

QString AtSpiEventLog::nameOf(const Event &event) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(event.service, event.path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // The name is read as a D-Bus property and comes back wrapped in a variant.
    call << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusReply<QDBusVariant> reply = m_bus->call(call, QDBus::BlockWithGui, 5000);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

QStringList AtSpiEventLog::childrenAt(const QString &service, const QString &path) const
{
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                                            QStringLiteral("GetChildren"));
    const QDBusMessage reply = m_bus->call(call, QDBus::BlockWithGui, 5000);
    QStringList paths;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return paths;
    // GetChildren answers with an array of (owner, path) structures. The owner is read only to
    // move past it, and the paths are kept in order. An error or an empty reply gives an empty
    // list.
    const QDBusArgument children = reply.arguments().constFirst().value<QDBusArgument>();
    children.beginArray();
    while (!children.atEnd()) {
        QString owner;
        QDBusObjectPath child;
        children.beginStructure();
        children >> owner >> child;
        children.endStructure();
        paths.append(child.path());
    }
    children.endArray();
    return paths;
}
