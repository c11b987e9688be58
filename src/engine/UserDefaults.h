#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

// The user's settings: $XDG_CONFIG_HOME/Kivo/Kivo.conf, with typed reads.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide settings of organisation and application "Kivo".
    static UserDefaults &standard();

    // Settings in the given file (INI), for isolated use.
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);

    bool contains(const QString &key) const;
    // Absent, or not a Boolean, reads false.
    bool boolValue(const QString &key) const;
    // Absent reads nothing; a value that is not text reads nothing.
    std::optional<QString> string(const QString &key) const;
    // A data value; absent or stored as text reads nothing.
    std::optional<QByteArray> data(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void remove(const QString &key);
    // Writes pending changes to disk.
    void sync();

    QString fileName() const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    UserDefaults();
    void write(const QString &key, const QVariant &value);

    QSettings m_settings;
};
