/*
 * Converts providers to and from their stored JSON form and cleans up display names. encodeList
 * turns each provider into a JSON object through toJson and passes the array to JsonList::compact.
 * decodeList hands each element to fromJson through JsonList::decode, and fromJson reads the same
 * keys back with a JsonObjectReader. selectedModel is written only when set and is read back as an
 * optional string.
 */
#include "engine/Provider.h"

#include "engine/JsonObjectReader.h"
#include "engine/Uuid.h"

namespace {
// Checks one UTF-16 code unit against an ASCII-only allow list, so accented letters, tabs and
// emoji are all rejected.
bool keepsInName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' '
        || u == u'.' || u == u'_' || u == u'-';
}

QJsonObject toJson(const Provider &provider)
{
    QJsonObject object{
        {QStringLiteral("id"), Uuid::text(provider.id)},
        {QStringLiteral("name"), provider.name},
        {QStringLiteral("baseURL"), provider.baseURL},
        {QStringLiteral("isCustom"), provider.isCustom},
        {QStringLiteral("models"), QJsonArray::fromStringList(provider.models)},
    };
    // The key is left out entirely when no model is selected, rather than written as null.
    if (provider.selectedModel)
        object.insert(QStringLiteral("selectedModel"), *provider.selectedModel);
    return object;
}

Provider fromJson(JsonObjectReader &reader)
{
    Provider provider;
    provider.id = reader.uuid(QStringLiteral("id"));
    provider.name = reader.string(QStringLiteral("name"));
    provider.baseURL = reader.string(QStringLiteral("baseURL"));
    provider.isCustom = reader.boolean(QStringLiteral("isCustom"));
    provider.models = reader.stringList(QStringLiteral("models"));
    provider.selectedModel = reader.optionalString(QStringLiteral("selectedModel"));
    return provider;
}
}

QString Provider::sanitizedName(const QString &name)
{
    QString result;
    // Trimming happens before filtering, so inner spaces survive: "  My API! " trims to "My API!",
    // and dropping the "!" gives "My API".
    for (const QChar c : name.trimmed()) {
        if (keepsInName(c))
            result.append(c);
    }
    return result;
}

QByteArray Provider::encodeList(const QList<Provider> &providers)
{
    QJsonArray array;
    for (const Provider &provider : providers)
        array.append(toJson(provider));
    return JsonList::compact(array);
}

std::optional<QList<Provider>> Provider::decodeList(const QByteArray &json, QString *error)
{
    return JsonList::decode<Provider>(json, error, fromJson);
}
