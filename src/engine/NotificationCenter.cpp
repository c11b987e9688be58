#include "engine/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter *instance = new NotificationCenter();
    return *instance;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler)
{
    Q_ASSERT(observer);
    const bool known = std::any_of(m_registrations.begin(), m_registrations.end(),
                                   [observer](const Registration &r) { return r.observer == observer; });
    if (!known)
        connect(observer, &QObject::destroyed, this, [this, observer] { removeObserver(observer); });
    m_registrations.push_back({observer, name, std::move(handler), std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    std::erase_if(m_registrations, [&](const Registration &r) {
        const bool gone = r.observer.isNull() || (r.observer == observer && (name.isEmpty() || r.name == name));
        if (gone)
            *r.active = false;
        return gone;
    });
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    // A handler may add or remove observers: deliver to a snapshot.
    std::vector<Registration> targets;
    for (const Registration &r : m_registrations) {
        if (r.name == name && !r.observer.isNull())
            targets.push_back(r);
    }
    for (const Registration &r : targets) {
        if (*r.active && !r.observer.isNull())
            r.handler(notification);
    }
}
