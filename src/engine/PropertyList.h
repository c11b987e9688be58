#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// A reader for property lists in the XML ("<plist>") and the binary ("bplist00") encoding. Values come
// out as QVariant: dictionaries as QVariantMap, arrays as QVariantList, strings as QString, integers as
// qint64, reals as double, Booleans as bool, data as QByteArray and dates as QDateTime (UTC).
class PropertyList {
public:
    // The root value, or nothing with a description of the fault in error.
    static std::optional<QVariant> parse(const QByteArray &data, QString *error = nullptr);

private:
    static std::optional<QVariant> parseXml(const QByteArray &data, QString *error);
    static std::optional<QVariant> parseBinary(const QByteArray &data, QString *error);
};
