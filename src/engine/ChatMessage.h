#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <variant>

// One part of a chat message that carries images: a text, or an image URL with its detail level.
struct ChatContentPart {
    enum class Kind { Text, ImageURL };

    Kind kind = Kind::Text;
    QString text;   // Text parts
    QString url;    // image parts: a data URL
    QString detail; // image parts

    static ChatContentPart textPart(const QString &text) { return {Kind::Text, text, {}, {}}; }
    static ChatContentPart imagePart(const QString &url) { return {Kind::ImageURL, {}, url, QStringLiteral("low")}; }

    QJsonObject toJson() const;
    bool operator==(const ChatContentPart &other) const = default;
};

// One message of a chat-completion request.
struct ChatMessage {
    enum class Role { System, User, Assistant };
    // A plain text, or a list of parts when the message carries images.
    using Content = std::variant<QString, QList<ChatContentPart>>;

    Role role = Role::User;
    Content content;

    static QString roleName(Role role);
    // {"role": ..., "content": text or [parts]}; nothing else.
    QJsonObject toJson() const;
    bool operator==(const ChatMessage &other) const = default;
};
