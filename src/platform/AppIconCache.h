#pragma once

#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QString>

#include <optional>

// Icons by application name, misses included, guarded by a lock. Entries are never removed.
class AppIconCache {
public:
    static AppIconCache &shared();

    // Nothing when the name has not been looked up; otherwise the stored icon or a remembered miss.
    std::optional<std::optional<QIcon>> lookup(const QString &name) const;
    void store(const QString &name, const std::optional<QIcon> &icon);

private:
    mutable QMutex m_lock;
    QHash<QString, std::optional<QIcon>> m_storage;
};
