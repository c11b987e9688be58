/*
 * Decodes a non-streamed completion body into its first choice's message content, returning
 * nothing for malformed or wrongly typed JSON.
 */
#include "engine/ChatCompletion.h"

#include "engine/ChatJson.h"

std::optional<ChatCompletion> ChatCompletion::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = ChatJson::object(json);
    if (!object)
        return std::nullopt;
    const ChatJson::Text content = ChatJson::firstChoiceContent(*object, QStringLiteral("message"), true);
    if (!content)
        return std::nullopt;
    return ChatCompletion{*content};
}
