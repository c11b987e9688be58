#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A named system prompt.
struct Persona {
    QUuid id;
    QString name;
    QString prompt;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const Persona &other) const = default;

    // The stored form: a compact JSON array, dates as seconds since 2001-01-01 UTC.
    // Encoding fails (nothing) when a date is invalid. Decoding fails as a whole on any bad element.
    static std::optional<QByteArray> encodeList(const QList<Persona> &personas);
    static std::optional<QList<Persona>> decodeList(const QByteArray &json, QString *error = nullptr);
};
