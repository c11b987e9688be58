#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One broadcast: a name, an optional object and optional user information.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};
