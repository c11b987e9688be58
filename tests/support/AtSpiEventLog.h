#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <memory>

class QAccessibleInterface;
class QDBusMessage;

// The AT-SPI events this process puts on the accessibility bus, heard as a screen reader's listener hears
// them: the test's own accessibility bus is started and switched on, the log registers with its registry
// for object and focus events (Qt sends none until someone listens) and records every event it receives.
// The application must have asked for the bridge before it started (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1:
// ensureAccessibility() below, called first thing in main()).
class AtSpiEventLog : public QObject {
    Q_OBJECT
public:
    struct Event {
        QString kind;   // "object:state-changed:showing", "object:text-changed:insert", "focus:", ...
        int detail1 = 0;
        int detail2 = 0;
        QVariant data;  // the text inserted or removed, for text changes
        QString path;   // the object's path on the bus
        QString service; // the sender's name on the bus
    };

    // Call before the QApplication is made.
    static void ensureAccessibility();

    ~AtSpiEventLog() override;
    // The bus up, the listener registered and heard by the application; null (with a warning) if not.
    static std::unique_ptr<AtSpiEventLog> start();

    const QList<Event> &events() const { return m_events; }
    void clear() { m_events.clear(); }
    // The object an event came from, in this process.
    static QAccessibleInterface *source(const Event &event);
    static QString pathOf(QAccessibleInterface *iface);
    // The events of one object.
    QList<Event> eventsOf(QAccessibleInterface *iface) const;

    // What readers speak of themselves: each notification shown, with its text as the events told it.
    QStringList announcements() const;
    // The role of the event's object as the bus reports it ("notification", "link", ...).
    QString roleName(const Event &event) const;
    QString roleNameAt(const QString &service, const QString &path) const;
    // The name of the event's object as a reader asks for it over the bus.
    QString nameOf(const Event &event) const;
    // The paths of an object's children as a reader walks the tree over the bus.
    QStringList childrenAt(const QString &service, const QString &path) const;

    // Text events join their kind as readers see them (Qt's detail names).
    static QString kindOf(const QDBusMessage &message);

private Q_SLOTS:
    void received(const QDBusMessage &message);

private:
    AtSpiEventLog();
    bool startBus();
    bool listen();

    QProcess m_launcher;
    std::unique_ptr<QDBusConnection> m_bus;
    QList<Event> m_events;
};
