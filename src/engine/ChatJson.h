#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

// Strict reads along the path to a choice's text, shared by the chunk and completion decoders.
namespace ChatJson {
// The JSON object in the bytes, or nothing.
std::optional<QJsonObject> object(QByteArrayView json);

// Reads choices[0].<messageKey>.content. The outer optional fails on a wrong type;
// the inner one is absent when any step is missing or null.
using Text = std::optional<std::optional<QString>>;
Text firstChoiceContent(const QJsonObject &object, const QString &messageKey, bool choicesRequired);
}
