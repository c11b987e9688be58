#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The user's settings: $XDG_CONFIG_HOME/Kivo/Kivo.conf, with typed reads.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide settings of organisation and application "Kivo".
    static UserDefaults &standard();

    // Settings in the given file (INI), for isolated use.
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);

    bool contains(const QString &key) const;
    QStringList allKeys() const;
    // Absent, or not a Boolean, reads false.
    bool boolValue(const QString &key) const;
    // Absent reads nothing; a value that is not text reads nothing.
    std::optional<QString> string(const QString &key) const;
    // A data value; absent or stored as text reads nothing.
    std::optional<QByteArray> data(const QString &key) const;
    // The value as stored, whatever its type; invalid when absent.
    QVariant value(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void remove(const QString &key);
    // Writes pending changes to disk.
    void sync();

    // Sets each key to its value (an invalid value removes the key) and writes the file at once.
    // When the file cannot be written (read-only folder, full disk), every key is put back to what it
    // held before, nothing of the change stays pending, and the result is false.
    using Change = std::pair<QString, QVariant>;
    bool writeNow(const QList<Change> &changes);
    // Why the last writeNow() failed, in words for the user.
    QString writeFailure() const { return m_writeFailure; }

    QString fileName() const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    UserDefaults();
    void write(const QString &key, const QVariant &value);

    // QSettings keeps the first error it met for good: after a failed write a fresh object is made.
    std::function<std::unique_ptr<QSettings>()> m_make;
    std::unique_ptr<QSettings> m_settings;
    QString m_writeFailure;
};
