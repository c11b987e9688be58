/*
 * Reads typed fields from one JSON object while keeping only the first error, tagged with the
 * element's index, so a caller can read every field and check ok() once. JsonList::objects parses
 * bytes that must be a JSON array of objects, and the header's decode template pairs it with one
 * reader per element.
 */
#include "engine/JsonObjectReader.h"

#include "engine/Uuid.h"

JsonObjectReader::JsonObjectReader(const QJsonObject &object, qsizetype index)
    : m_object(object)
    , m_index(index)
{
}

void JsonObjectReader::fail(const QString &key, const QString &problem)
{
    // Later failures are ignored, so the message names the first field that went wrong, e.g.
    // element 2: "name" is missing.
    if (ok())
        m_error = QStringLiteral("element %1: \"%2\" %3").arg(m_index).arg(key, problem);
}

QJsonValue JsonObjectReader::required(const QString &key, QJsonValue::Type type, const char *typeName)
{
    // After a failure every read returns an empty value without looking at the object.
    if (!ok())
        return {};
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        fail(key, QStringLiteral("is missing"));
        return {};
    }
    // No coercion: a number where a string is asked for fails instead of converting.
    if (it->type() != type) {
        fail(key, QStringLiteral("is not %1").arg(QLatin1String(typeName)));
        return {};
    }
    return *it;
}

QString JsonObjectReader::string(const QString &key)
{
    return required(key, QJsonValue::String, "a string").toString();
}

bool JsonObjectReader::boolean(const QString &key)
{
    return required(key, QJsonValue::Bool, "true or false").toBool();
}

double JsonObjectReader::number(const QString &key)
{
    return required(key, QJsonValue::Double, "a number").toDouble();
}

QStringList JsonObjectReader::stringList(const QString &key)
{
    const QJsonArray array = required(key, QJsonValue::Array, "an array").toArray();
    QStringList result;
    result.reserve(array.size());
    for (const QJsonValue &item : array) {
        // One non-string item fails the field and yields an empty list.
        if (!item.isString()) {
            fail(key, QStringLiteral("holds a value that is not a string"));
            return {};
        }
        result.append(item.toString());
    }
    return result;
}

QUuid JsonObjectReader::uuid(const QString &key)
{
    const QString text = string(key);
    // A missing or non-string field has already recorded its error, which stands.
    if (!ok())
        return {};
    const auto id = Uuid::parse(text);
    if (!id)
        fail(key, QStringLiteral("is not a UUID"));
    // On a parse failure the null QUuid comes back alongside the error.
    return id.value_or(QUuid());
}

std::optional<QString> JsonObjectReader::optionalString(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    // Missing and null read as nothing before the type is checked, as does any read after an
    // earlier failure.
    if (value.isUndefined() || value.isNull() || !ok())
        return std::nullopt;
    if (!value.isString()) {
        fail(key, QStringLiteral("is not a string"));
        return std::nullopt;
    }
    return value.toString();
}

namespace JsonList {
std::optional<QList<QJsonObject>> objects(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    QString problem;
    if (parseError.error != QJsonParseError::NoError)
        problem = QStringLiteral("not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
    else if (!document.isArray())
        problem = QStringLiteral("not a JSON array");
    QList<QJsonObject> result;
    const QJsonArray array = document.array();
    // The loop stops at the first non-object element; its empty object is still appended, but the
    // result is then discarded.
    for (qsizetype i = 0; problem.isEmpty() && i < array.size(); ++i) {
        if (!array.at(i).isObject())
            problem = QStringLiteral("element %1 is not an object").arg(i);
        result.append(array.at(i).toObject());
    }
    if (problem.isEmpty())
        return result;
    // error is optional and is left untouched on success.
    if (error)
        *error = problem;
    return std::nullopt;
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
}
