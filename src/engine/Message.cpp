/*
 * Builds a Message from raw images by encoding each one through MessageImage::fromImage, stamped
 * with the message's own timestamp.
 */
#include "engine/Message.h"

Message Message::withImages(const QUuid &id, MessageRole role, const QString &content, const QDateTime &timestamp,
                            bool wasTruncated, const QList<QImage> &images, const QList<MessageText> &texts,
                            const QString &modelName, const std::optional<QString> &error,
                            const std::optional<QUuid> &personaId)
{
    QList<MessageImage> messageImages;
    messageImages.reserve(images.size());
    // An image that fails to encode still gets an entry, with empty data, so the count matches the
    // input.
    for (const QImage &image : images)
        messageImages.append(MessageImage::fromImage(image, timestamp));
    return Message{id, role, content, timestamp, wasTruncated, messageImages, texts, modelName, error, personaId};
}
