#pragma once

#include "engine/ChatMessage.h"
#include "engine/Message.h"
#include "engine/MessageText.h"

#include <QFuture>
#include <QList>
#include <QString>

// Turns the conversation and the persona's prompt into the messages of a chat-completion request:
// captured texts become tagged blocks after the user's text, images become JPEG data URLs.
// Pure functions, safe on any thread.
class OpenAIMessageConverter {
public:
    // The prompt (when not empty) as a system message, then every message in order.
    static QList<ChatMessage> convert(const QList<Message> &messages, const QString &systemPrompt);
    // convert() on a worker thread: every image of the history is Base64-encoded, which must not
    // hold up the GUI thread.
    static QFuture<QList<ChatMessage>> convertInBackground(const QList<Message> &messages,
                                                          const QString &systemPrompt);

    static ChatMessage convertMessage(const Message &message);
    // <captured_text><source_app>APP</source_app><content>TEXT</content></captured_text>, escaped.
    static QString formatCapturedText(const MessageText &text);
    // "&", "<" and ">" as entities; quotes stay.
    static QString escapeXML(const QString &text);

private:
    static QString messageText(const Message &message);
};
