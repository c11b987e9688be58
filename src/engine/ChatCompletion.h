#pragma once

#include <QByteArrayView>
#include <QMetaType>
#include <QString>

#include <optional>

// The answer of a chat completion that was not streamed. Only the text is read: the "content" of
// the "message" of the first element of "choices".
struct ChatCompletion {
    std::optional<QString> content;

    // Decodes the whole body. Fails on anything that is not an object with a "choices" array, and
    // on a value of the wrong type along the path to the content (null counts as absent).
    static std::optional<ChatCompletion> decode(QByteArrayView json);

    bool operator==(const ChatCompletion &other) const = default;
};

Q_DECLARE_METATYPE(ChatCompletion)
