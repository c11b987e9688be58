#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// Captured text sent with a user message. Equal when the identifiers are equal.
struct MessageText {
    QUuid id;
    QString text;
    QString sourceApp;
    std::optional<QString> bundleIdentifier;
    QDateTime timestamp;

    bool operator==(const MessageText &other) const { return id == other.id; }
};
