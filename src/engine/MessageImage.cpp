/*
 * Creates a MessageImage from a QImage with a fresh identifier; a failed JPEG encoding leaves
 * imageData empty instead of failing.
 */
#include "engine/MessageImage.h"

#include "engine/ImageHelpers.h"

MessageImage MessageImage::fromImage(const QImage &image, const QDateTime &timestamp)
{
    return MessageImage{
        QUuid::createUuid(),
        ImageHelpers::jpegData(image, ImageHelpers::attachmentCompressionFactor).value_or(QByteArray()),
        QStringLiteral("Unknown"),
        std::nullopt,
        timestamp,
    };
}
