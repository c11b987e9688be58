#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification service (org.freedesktop.Notifications), played on the test's private session
// bus through a bus connection of its own, so that calls to it travel the bus. It records every
// notification and offers the capabilities it was given ("body-markup" makes clients escape the body).
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    explicit FakeNotificationService(QStringList capabilities);
    ~FakeNotificationService() override;

    // Whether the service holds its name on the bus.
    bool isRegistered() const { return m_registered; }

    QList<Shown> shown;

public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);

private:
    QStringList m_capabilities;
    QDBusConnection m_bus;
    bool m_registered = false;
};
