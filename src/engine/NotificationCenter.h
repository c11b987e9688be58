#pragma once

#include "engine/Notification.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

// In-process broadcast by name. Delivery is synchronous on the posting (main) thread,
// to every observer registered for the name; observers are dropped when destroyed.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    NotificationCenter() = default;

    // Calls handler for every post of name while observer lives.
    void addObserver(QObject *observer, const QString &name, Handler handler);
    // Removes the observer's registrations: for one name, or for all names when name is empty.
    void removeObserver(QObject *observer, const QString &name = {});

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

private:
    struct Registration {
        QObject *observer = nullptr;
        Handler handler;
        std::shared_ptr<bool> active;
    };
    struct Entry {
        QString name;
        quint64 number = 0;
    };
    struct Observer {
        QList<Entry> entries;
        QMetaObject::Connection destroyed;
    };
    // Per name, in the order of registration; found by observer, so that adding and dropping one of
    // thousands of observers (a code block each) costs the same as with a few.
    QHash<QString, std::map<quint64, Registration>> m_byName;
    QHash<QObject *, Observer> m_observers;
    quint64 m_nextNumber = 0;
};
