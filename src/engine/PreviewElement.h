#pragma once

#include <QDateTime>
#include <QUuid>

#include <optional>

enum class PreviewElementType { Image, Text };

// One element of the attachment strip; points into the pending images or the pending texts.
struct PreviewElement {
    QUuid id; // new each time the strip's list is built
    PreviewElementType type = PreviewElementType::Image;
    std::optional<qsizetype> index;
    QDateTime timestamp;
};
