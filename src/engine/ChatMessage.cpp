/*
 * Turns request messages into the JSON of a chat-completion request. Text-only content becomes a
 * string, and image-bearing content becomes an array of typed parts.
 */
#include "engine/ChatMessage.h"

#include <QJsonArray>

QJsonObject ChatContentPart::toJson() const
{
    if (kind == Kind::Text)
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    // Image parts nest the URL and detail level under "image_url"; any kind other than Text takes
    // this path.
    const QJsonObject image{{QStringLiteral("url"), url}, {QStringLiteral("detail"), detail}};
    return {{QStringLiteral("type"), QStringLiteral("image_url")}, {QStringLiteral("image_url"), image}};
}

QString ChatMessage::roleName(Role role)
{
    // User, and any value outside the listed cases, falls through to "user".
    switch (role) {
    case Role::System:
        return QStringLiteral("system");
    case Role::Assistant:
        return QStringLiteral("assistant");
    case Role::User:
        break;
    }
    return QStringLiteral("user");
}

QJsonObject ChatMessage::toJson() const
{
    QJsonObject object{{QStringLiteral("role"), roleName(role)}};
    // The variant decides the shape: a string for plain text, an array of part objects otherwise.
    if (const auto *text = std::get_if<QString>(&content)) {
        object.insert(QStringLiteral("content"), *text);
    } else {
        QJsonArray parts;
        for (const ChatContentPart &part : std::get<QList<ChatContentPart>>(content))
            parts.append(part.toJson());
        object.insert(QStringLiteral("content"), parts);
    }
    return object;
}
