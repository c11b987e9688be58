#pragma once

#include <QDateTime>
#include <QString>

// Which list of a message an attachment element points into.
enum class AttachmentType { Image, Text };

// One cell of a message's attachment strip: "img_" or "txt_" and the attachment's identifier, the
// list it is in, its position there and its own time.
struct AttachmentElement {
    QString id;
    AttachmentType type = AttachmentType::Image;
    qint64 index = 0;
    QDateTime timestamp;

    bool operator==(const AttachmentElement &other) const = default;
};
