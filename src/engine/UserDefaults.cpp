#include "engine/UserDefaults.h"

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *instance = new UserDefaults();
    return *instance;
}

UserDefaults::UserDefaults()
    : m_make([] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivo"),
                                           QStringLiteral("Kivo"));
    })
    , m_settings(m_make())
{
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_make([filePath] { return std::make_unique<QSettings>(filePath, QSettings::IniFormat); })
    , m_settings(m_make())
{
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList UserDefaults::allKeys() const
{
    return m_settings->allKeys();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI file stores Booleans as the words "true" and "false".
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true");
    return false;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings->value(key);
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
    m_settings->remove(key);
    Q_EMIT changed(key);
}

void UserDefaults::sync()
{
    m_settings->sync();
}

bool UserDefaults::writeNow(const QList<Change> &changes)
{
    // An error met earlier sticks to the object: start from what the file holds now.
    if (m_settings->status() != QSettings::NoError)
        m_settings = m_make();
    QList<Change> before;
    for (const Change &change : changes) {
        const bool stored = m_settings->contains(change.first);
        before.append({change.first, stored ? m_settings->value(change.first) : QVariant()});
        if (change.second.isValid())
            m_settings->setValue(change.first, change.second);
        else
            m_settings->remove(change.first);
    }
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError) {
        m_writeFailure.clear();
        for (const Change &change : changes)
            Q_EMIT changed(change.first);
        return true;
    }
    for (auto it = before.crbegin(); it != before.crend(); ++it) {
        if (it->second.isValid())
            m_settings->setValue(it->first, it->second);
        else
            m_settings->remove(it->first);
    }
    m_writeFailure = status == QSettings::FormatError
        ? QStringLiteral("The settings file %1 is damaged and could not be written.").arg(fileName())
        : QStringLiteral("The settings file %1 could not be written. Check that its folder is writable and the "
                         "disk is not full.")
              .arg(fileName());
    // What is pending now equals what the file holds; the new object starts without the sticky error.
    m_settings = m_make();
    return false;
}

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

void UserDefaults::write(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}
