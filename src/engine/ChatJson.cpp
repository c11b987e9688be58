/*
 * Parses bytes into a JSON object, then reads choices[0].<messageKey>.content. The result tells a
 * wrong type (empty outer optional) apart from a step that is missing or null (engaged outer,
 * empty inner). For example, with messageKey "delta", {"choices":[{"delta":{"content":"Hi"}}]}
 * gives "Hi", {"choices":[{"delta":{}}]} gives no text, and {"choices":"x"} fails.
 */
#include "engine/ChatJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace ChatJson {

std::optional<QJsonObject> object(QByteArrayView json)
{
    QJsonParseError error;
    // fromRawData wraps the view's bytes without copying, so they only have to stay valid for the
    // length of this call.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

Text firstChoiceContent(const QJsonObject &object, const QString &messageKey, bool choicesRequired)
{
    const std::optional<QString> none;
    const QJsonValue choices = object.value(QStringLiteral("choices"));
    // Missing or null choices fail only when the caller requires them; otherwise they mean no
    // text.
    if (choices.isUndefined() || choices.isNull())
        return choicesRequired ? Text() : Text(none);
    if (!choices.isArray())
        return Text();
    const QJsonArray list = choices.toArray();
    // An empty choices array counts as no text, not as a wrong type.
    if (list.isEmpty())
        return none;
    if (!list.first().isObject())
        return Text();
    const QJsonValue message = list.first().toObject().value(messageKey);
    if (message.isUndefined() || message.isNull())
        return none;
    if (!message.isObject())
        return Text();
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (content.isUndefined() || content.isNull())
        return none;
    if (!content.isString())
        return Text();
    return std::optional<QString>(content.toString());
}

}
