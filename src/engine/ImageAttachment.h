#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// An image pending for the next message. Equal when the identifiers are equal.
struct ImageAttachment {
    QUuid id;
    QByteArray imageData; // JPEG at the attachment compression factor
    QString sourceApp;
    std::optional<QString> bundleIdentifier; // the front application when it was added
    QDateTime timestamp;

    bool operator==(const ImageAttachment &other) const { return id == other.id; }
};
