#pragma once

#include "engine/Notification.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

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
        QPointer<QObject> observer;
        QString name;
        Handler handler;
        std::shared_ptr<bool> active;
    };
    std::vector<Registration> m_registrations;
};
