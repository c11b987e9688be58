#pragma once

#include "engine/UserDefaults.h"

#include <QVariantList>

// The values the stores kept aside from unreadable lists: those of every key that starts with prefix
// and a dot.
inline QVariantList keptAside(const UserDefaults &defaults, const QString &prefix)
{
    QVariantList values;
    for (const QString &key : defaults.allKeys()) {
        if (key.startsWith(prefix + QLatin1Char('.')))
            values.append(defaults.value(key));
    }
    return values;
}
