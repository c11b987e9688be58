#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The text of a settings file in the INI form that QSettings reads (and writes): the same sections,
// key escapes and value forms (text, "true"/"false", @ByteArray(...), lists, @Variant(...)), so that a
// file written here reads back through QSettings with every key and value as it was given, and a file
// QSettings wrote reads and writes back unchanged.
namespace SettingsFileFormat {
// The whole file for these keys (already normalised, as "group/key") and values.
QByteArray serialize(const QMap<QString, QVariant> &values);
// The key as QSettings stores it: no empty parts, no leading, trailing or doubled slashes.
QString normalizedKey(const QString &key);
}
