#pragma once

#include <QByteArrayView>
#include <QMetaType>
#include <QString>

#include <optional>

// One chunk of a streamed chat completion. Only the text is read: the "content" of the "delta" of
// the first element of "choices". Every other field is ignored.
struct ChatCompletionChunk {
    // None for chunks without choices, delta or content (role-only and final chunks).
    std::optional<QString> content;

    // Decodes the JSON object of one "data:" line. Fails on anything that is not an object, on an
    // object without "choices", and on a value of the wrong type along the path to the content (null
    // counts as absent).
    static std::optional<ChatCompletionChunk> decode(QByteArrayView json);
    // The message of the error object a provider sent in place of a chunk ({"error":{"message":...}}
    // or {"error":"..."}); empty when the line carries none.
    static QString providerError(QByteArrayView json);

    bool operator==(const ChatCompletionChunk &other) const = default;
};

Q_DECLARE_METATYPE(ChatCompletionChunk)
