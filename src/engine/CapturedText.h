#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A text pending for the next message: a selection captured from another application, or a large paste.
struct CapturedText {
    QString text; // unchanged, not trimmed
    QString sourceApp;
    std::optional<QString> bundleIdentifier;
    QDateTime timestamp;

    bool operator==(const CapturedText &other) const = default;
};
