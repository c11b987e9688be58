#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Reads typed fields of one JSON object without coercion. The first failure is kept;
// after it every read returns an empty value.
class JsonObjectReader {
public:
    JsonObjectReader(const QJsonObject &object, qsizetype index);

    QString string(const QString &key);
    bool boolean(const QString &key);
    double number(const QString &key);
    QStringList stringList(const QString &key);
    QUuid uuid(const QString &key);
    // A missing key or null reads nothing.
    std::optional<QString> optionalString(const QString &key);
    void fail(const QString &key, const QString &problem);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QJsonValue required(const QString &key, QJsonValue::Type type, const char *typeName);

    QJsonObject m_object;
    qsizetype m_index;
    QString m_error;
};

namespace JsonList {
// Splits a JSON array of objects; nothing (with a description) when the text is not one.
std::optional<QList<QJsonObject>> objects(const QByteArray &json, QString *error);
QByteArray compact(const QJsonArray &array);

// Decodes every element with read(JsonObjectReader &); any failing element fails the whole list.
template <typename T, typename Read>
std::optional<QList<T>> decode(const QByteArray &json, QString *error, Read read)
{
    const auto objects = JsonList::objects(json, error);
    if (!objects)
        return std::nullopt;
    QList<T> result;
    result.reserve(objects->size());
    for (qsizetype i = 0; i < objects->size(); ++i) {
        JsonObjectReader reader(objects->at(i), i);
        T value = read(reader);
        if (!reader.ok()) {
            if (error)
                *error = reader.error();
            return std::nullopt;
        }
        result.append(std::move(value));
    }
    return result;
}
}
