#include "engine/UserDefaults.h"

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *instance = new UserDefaults();
    return *instance;
}

UserDefaults::UserDefaults()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivo"), QStringLiteral("Kivo"))
{
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(filePath, QSettings::IniFormat)
{
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings.contains(key);
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI file stores Booleans as the words "true" and "false".
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true");
    return false;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void UserDefaults::setBool(const QString &key, bool value)
{
    write(key, value);
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    write(key, value);
}

void UserDefaults::setData(const QString &key, const QByteArray &value)
{
    write(key, value);
}

void UserDefaults::remove(const QString &key)
{
    m_settings.remove(key);
    Q_EMIT changed(key);
}

void UserDefaults::sync()
{
    m_settings.sync();
}

QString UserDefaults::fileName() const
{
    return m_settings.fileName();
}

void UserDefaults::write(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    Q_EMIT changed(key);
}
