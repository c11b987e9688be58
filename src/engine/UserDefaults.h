#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

// The user's settings: $XDG_CONFIG_HOME/Kivo/Kivo.conf, in QSettings' INI form, with typed reads.
//
// Every change is written at once, as a whole new file that replaces the old one only once all of it
// is on the disk (AtomicFile): a failed write (full disk, read-only folder, a file the user made
// read-only, a rename refused) leaves the file byte for byte as it was, and the change is not made, in
// memory either, so what the settings read is always what the file holds. A settings file that is a
// symbolic link stays one: its target is replaced. Each change holds the file's lock (Kivo.conf.lock,
// the one QSettings takes) while it reads the file again and writes it, so that two processes never
// write over each other's changes. The file is read once; it is read again before a change, and by
// sync(), when something else changed it since. Objects for the same file in one process share what
// they read. Temporary copies left by saves that were cut short are removed when the file is first used.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide settings of organisation and application "Kivo".
    static UserDefaults &standard();

    // Settings in the given file (INI), for isolated use.
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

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

    // Each writes the file before it returns; false when it could not (writeFailure() says why): the key
    // then keeps its stored value, the failure is logged, and on the next event-loop turn changed(key)
    // tells the views to show the stored value again and writeFailed() gives the reason (once for all
    // the failures of that turn).
    bool setBool(const QString &key, bool value);
    bool setString(const QString &key, const QString &value);
    bool setData(const QString &key, const QByteArray &value);
    // Removes the key and every key below it ("key/...").
    bool remove(const QString &key);
    // Reads the file again when something else changed it. Changes are never pending: each is written
    // when it is made.
    void sync();

    // Sets each key to its value (an invalid value removes the key) in one write of the file. When the
    // file cannot be written, no key changes and the result is false; the caller reports it (no
    // writeFailed() follows).
    using Change = std::pair<QString, QVariant>;
    bool writeNow(const QList<Change> &changes);
    // Why the last write failed, in words for the user.
    QString writeFailure() const { return m_writeFailure; }

    QString fileName() const;

Q_SIGNALS:
    // The key's stored value changed, or a change to it could not be saved: read it again.
    void changed(const QString &key);
    // A change made through setBool(), setString(), setData() or remove() could not be saved.
    void writeFailed(const QString &reason);

private:
    // What one settings file holds, shared by every object of this process that uses the file.
    class Store;

    UserDefaults();
    static std::shared_ptr<Store> storeFor(const QString &path);
    bool write(const QList<Change> &changes);
    bool writeOne(const QString &key, const QVariant &value);

    std::shared_ptr<Store> m_store;
    QString m_writeFailure;
    // Keys whose change failed since the last notice.
    QStringList m_unsavedKeys;
    bool m_notifying = false;
};
