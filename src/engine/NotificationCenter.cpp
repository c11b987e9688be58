/*
 * Keeps a map of registrations for each name, keyed by an increasing number, and an index of each
 * observer's (name, number) entries, so removal touches only that observer's registrations.
 * addObserver fills both. removeObserver empties both and drops the destroyed connection once an
 * observer has none left. post calls a snapshot of the name's handlers in registration order.
 */
#include "engine/NotificationCenter.h"

#include <vector>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter *instance = new NotificationCenter();
    return *instance;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler)
{
    Q_ASSERT(observer);
    Observer &known = m_observers[observer];
    // Only an observer's first registration connects destroyed; later ones reuse it, so one
    // destruction removes every name.
    if (!known.destroyed)
        known.destroyed = connect(observer, &QObject::destroyed, this, [this, observer] { removeObserver(observer); });
    const quint64 number = m_nextNumber++;
    known.entries.append({name, number});
    m_byName[name].emplace(number, Registration{observer, std::move(handler), std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    const auto found = m_observers.find(observer);
    if (found == m_observers.end())
        return;
    QList<Entry> &entries = found->entries;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const Entry &entry = entries.at(i);
        if (!name.isEmpty() && entry.name != name)
            continue;
        const auto registrations = m_byName.find(entry.name);
        if (registrations != m_byName.end()) {
            if (const auto it = registrations->find(entry.number); it != registrations->end()) {
                *it->second.active = false;
                registrations->erase(it);
            }
            if (registrations->empty())
                m_byName.erase(registrations);
        }
        entries.removeAt(i);
    }
    if (entries.isEmpty()) {
        disconnect(found->destroyed);
        m_observers.erase(found);
    }
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    const auto registrations = m_byName.constFind(name);
    if (registrations == m_byName.cend())
        return;
    // A handler may add or remove observers: deliver to a snapshot.
    std::vector<Registration> targets;
    targets.reserve(registrations->size());
    for (const auto &[number, registration] : *registrations)
        targets.push_back(registration);
    for (const Registration &r : targets) {
        // Checked per call, since an earlier handler in the same post may have removed this one.
        if (*r.active)
            r.handler(notification);
    }
}
