/*
 * Converts persona lists to and from compact JSON. Each persona becomes an object with its id as
 * text and both dates as fractional seconds since the 2001 reference. Decoding hands a per-object
 * reader function to JsonList::decode.
 */
#include "engine/Persona.h"

#include "engine/JsonObjectReader.h"
#include "engine/Uuid.h"

#include <cmath>

namespace {
// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000;
// Far beyond any real date, well inside the range of QDateTime.
constexpr double maxAbsSeconds = 1e14;

double secondsSinceReference(const QDateTime &date)
{
    // A date 12.5 seconds after the reference gives 12.5; earlier dates give negative values.
    return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime dateAt(JsonObjectReader &reader, const QString &key)
{
    const double seconds = reader.number(key);
    // When the reader reports failure, the date is left invalid.
    if (!reader.ok())
        return {};
    // The bound also keeps the millisecond product well within qint64 before llround.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxAbsSeconds) {
        reader.fail(key, QStringLiteral("is out of range"));
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

Persona fromJson(JsonObjectReader &reader)
{
    Persona persona;
    persona.id = reader.uuid(QStringLiteral("id"));
    persona.name = reader.string(QStringLiteral("name"));
    persona.prompt = reader.string(QStringLiteral("prompt"));
    persona.createdAt = dateAt(reader, QStringLiteral("createdAt"));
    persona.updatedAt = dateAt(reader, QStringLiteral("updatedAt"));
    return persona;
}
}

std::optional<QByteArray> Persona::encodeList(const QList<Persona> &personas)
{
    QJsonArray array;
    for (const Persona &persona : personas) {
        // One invalid date aborts the whole list; nothing partial is produced.
        if (!persona.createdAt.isValid() || !persona.updatedAt.isValid())
            return std::nullopt;
        array.append(QJsonObject{
            {QStringLiteral("id"), Uuid::text(persona.id)},
            {QStringLiteral("name"), persona.name},
            {QStringLiteral("prompt"), persona.prompt},
            {QStringLiteral("createdAt"), secondsSinceReference(persona.createdAt)},
            {QStringLiteral("updatedAt"), secondsSinceReference(persona.updatedAt)},
        });
    }
    return JsonList::compact(array);
}

std::optional<QList<Persona>> Persona::decodeList(const QByteArray &json, QString *error)
{
    // fromJson runs once per array element.
    return JsonList::decode<Persona>(json, error, fromJson);
}
