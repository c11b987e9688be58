/*
 * Exports the Q_SCRIPTABLE slots Notify and GetCapabilities under the standard notifications path
 * and service name on a named connection of its own, then records each Notify call into shown.
 * Registration happens in the constructor and is undone in the destructor.
 */
#include "support/FakeNotificationService.h"

namespace {
const QString connectionName = QStringLiteral("kivo-test-notification-service");
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
}

FakeNotificationService::FakeNotificationService(QStringList capabilities)
    : m_capabilities(std::move(capabilities))
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The && chain short-circuits, so the service name is claimed only once the object is exported
    // and a caller never finds the name without the object.
    m_registered = m_bus.isConnected()
                   && m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)
                   && m_bus.registerService(serviceName);
}

FakeNotificationService::~FakeNotificationService()
{
    m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(connectionName);
}

QStringList FakeNotificationService::GetCapabilities()
{
    return m_capabilities;
}

// The unnamed parameters are ignored; the id returned is the count after appending, so the first
// notification gets 1.
uint FakeNotificationService::Notify(const QString &appName, uint, const QString &, const QString &summary,
                                     const QString &body, const QStringList &, const QVariantMap &hints, int)
{
    shown.append({appName, summary, body, hints});
    return uint(shown.size());
}
