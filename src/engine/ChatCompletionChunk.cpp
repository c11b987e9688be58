#include "engine/ChatCompletionChunk.h"

#include "engine/ChunkJsonScanner.h"

std::optional<ChatCompletionChunk> ChatCompletionChunk::decode(QByteArrayView json)
{
    ChunkJsonScanner::Result result = ChunkJsonScanner::scan(json, "delta");
    switch (result.outcome) {
    case ChunkJsonScanner::Outcome::Found:
        return ChatCompletionChunk{std::move(result.content)};
    case ChunkJsonScanner::Outcome::Absent:
        return ChatCompletionChunk{};
    case ChunkJsonScanner::Outcome::Invalid:
        break;
    }
    return std::nullopt;
}
