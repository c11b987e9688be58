/*
 * Converts in-memory Messages to ChatMessage values. An optional system prompt comes first, then
 * each message with its role mapped. A user message's captured texts are appended as escaped
 * tagged blocks, and images become JPEG data URL parts. Everything is static and works on copies,
 * so convertInBackground can hand convert to a pool thread.
 */
#include "engine/OpenAIMessageConverter.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {
ChatMessage::Role chatRole(MessageRole role)
{
    switch (role) {
    case MessageRole::Assistant:
        return ChatMessage::Role::Assistant;
    case MessageRole::System:
        return ChatMessage::Role::System;
    case MessageRole::User:
        break;
    }
    // User, and any value outside the three cases, maps to the user role.
    return ChatMessage::Role::User;
}
}

QList<ChatMessage> OpenAIMessageConverter::convert(const QList<Message> &messages, const QString &systemPrompt)
{
    QList<ChatMessage> converted;
    // One extra slot for the system prompt.
    converted.reserve(messages.size() + 1);
    if (!systemPrompt.isEmpty())
        converted.append({ChatMessage::Role::System, systemPrompt});
    for (const Message &message : messages)
        converted.append(convertMessage(message));
    return converted;
}

QFuture<QList<ChatMessage>> OpenAIMessageConverter::convertInBackground(const QList<Message> &messages,
                                                                       const QString &systemPrompt)
{
    return QtConcurrent::run([messages, systemPrompt] { return convert(messages, systemPrompt); });
}

QString OpenAIMessageConverter::messageText(const Message &message)
{
    // Assistant and system messages never carry captured texts into the request, even when texts
    // are set.
    if (message.role != MessageRole::User || message.texts.isEmpty())
        return message.content;
    QStringList pieces{message.content};
    for (const MessageText &text : message.texts)
        pieces.append(formatCapturedText(text));
    // Only an empty content is dropped, because formatted blocks are never empty. For example,
    // empty content with one text gives just that block, with no leading blank lines.
    pieces.removeAll(QString());
    return pieces.join(QStringLiteral("\n\n")).trimmed();
}

ChatMessage OpenAIMessageConverter::convertMessage(const Message &message)
{
    const QString text = messageText(message);
    // Without images the content is a plain string; with them it becomes a part list, and the text
    // part is left out when empty.
    if (message.images.isEmpty())
        return {chatRole(message.role), text};
    QList<ChatContentPart> parts;
    if (!text.isEmpty())
        parts.append(ChatContentPart::textPart(text));
    // A Base64 data URL is always a valid URL, so every image is sent.
    for (const MessageImage &image : message.images)
        parts.append(ChatContentPart::imagePart(QStringLiteral("data:image/jpeg;base64,")
                                                + QString::fromLatin1(image.imageData.toBase64())));
    return {chatRole(message.role), parts};
}

QString OpenAIMessageConverter::formatCapturedText(const MessageText &text)
{
    return QStringLiteral("<captured_text><source_app>") + escapeXML(text.sourceApp)
        + QStringLiteral("</source_app><content>") + escapeXML(text.text)
        + QStringLiteral("</content></captured_text>");
}

QString OpenAIMessageConverter::escapeXML(const QString &text)
{
    QString escaped = text;
    // & is replaced first so the ampersands introduced by &lt; and &gt; are not escaped again.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}
