#include "engine/ChatCompletionChunk.h"

#include "engine/ChatJson.h"
#include "engine/ChunkJsonScanner.h"

#include <QJsonValue>

std::optional<ChatCompletionChunk> ChatCompletionChunk::decode(QByteArrayView json)
{
    ChunkJsonScanner::Result result = ChunkJsonScanner::scan(json, "delta");
    switch (result.outcome) {
    case ChunkJsonScanner::Outcome::Found:
        return ChatCompletionChunk{std::move(result.content)};
    case ChunkJsonScanner::Outcome::Absent: {
        // Only a chunk without text pays for a second look: an object without "choices" is no chunk
        // (error objects sent inside the stream look like that).
        const std::optional<QJsonObject> object = ChatJson::object(json);
        if (!object || !object->contains(QStringLiteral("choices")))
            return std::nullopt;
        return ChatCompletionChunk{};
    }
    case ChunkJsonScanner::Outcome::Invalid:
        break;
    }
    return std::nullopt;
}

QString ChatCompletionChunk::providerError(QByteArrayView json)
{
    const std::optional<QJsonObject> object = ChatJson::object(json);
    if (!object)
        return {};
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (error.isString())
        return error.toString();
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    return message.isString() ? message.toString() : QString();
}
