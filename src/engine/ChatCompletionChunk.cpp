#include "engine/ChatCompletionChunk.h"

#include "engine/ChatJson.h"

std::optional<ChatCompletionChunk> ChatCompletionChunk::decode(QByteArrayView json)
{
    const std::optional<QJsonObject> object = ChatJson::object(json);
    if (!object)
        return std::nullopt;
    const ChatJson::Text content = ChatJson::firstChoiceContent(*object, QStringLiteral("delta"), false);
    if (!content)
        return std::nullopt;
    return ChatCompletionChunk{*content};
}
