/*
 * Keeps one process-wide cache, made on first use and never deleted. lookup and store each hold
 * the mutex, and store overwrites any earlier entry for the name.
 */
#include "platform/AppIconCache.h"

#include <QMutexLocker>

AppIconCache &AppIconCache::shared()
{
    static AppIconCache *instance = new AppIconCache();
    return *instance;
}

std::optional<std::optional<QIcon>> AppIconCache::lookup(const QString &name) const
{
    const QMutexLocker locker(&m_lock);
    const auto it = m_storage.constFind(name);
    if (it == m_storage.constEnd())
        return std::nullopt;
    return *it;
}

void AppIconCache::store(const QString &name, const std::optional<QIcon> &icon)
{
    const QMutexLocker locker(&m_lock);
    m_storage.insert(name, icon);
}
