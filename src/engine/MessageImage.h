#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

// An image sent with a user message. Equal when the identifiers are equal.
struct MessageImage {
    QUuid id;
    QByteArray imageData; // JPEG; empty when encoding failed
    QString sourceApp;
    std::optional<QString> bundleIdentifier;
    QDateTime timestamp;

    // A new identifier, the image as JPEG at 0.7 (empty when it cannot be encoded), source "Unknown".
    static MessageImage fromImage(const QImage &image, const QDateTime &timestamp);

    bool operator==(const MessageImage &other) const { return id == other.id; }
};
