#pragma once

#include "engine/MessageImage.h"
#include "engine/MessageRole.h"
#include "engine/MessageText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One turn of the conversation; kept in memory only.
struct Message {
    QUuid id;
    MessageRole role = MessageRole::User;
    QString content;
    QDateTime timestamp;
    bool wasTruncated = false;
    QList<MessageImage> images;
    QList<MessageText> texts;
    QString modelName;
    std::optional<QString> error;
    std::optional<QUuid> personaId;

    // Every field; images and texts compare by identifier, position by position.
    bool operator==(const Message &other) const = default;
};
