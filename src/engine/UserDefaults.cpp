#include "engine/UserDefaults.h"

#include "engine/SettingsFileFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

KIVO_LOGGING_CATEGORY(lcUserDefaults, UserDefaults)

namespace {

// How long a change waits for another process (another Kivo, or a program writing the file through
// QSettings, which takes the same lock) to finish its own change of the file.
constexpr int lockWaitMs = 5000;

// A lock file that names no holder was cut short while it was made (its maker killed): a live maker
// names itself at once, so one that has named nobody for a second is abandoned and goes. (QLockFile
// itself would take it for stale only after its stale time, 30 seconds.)
bool removeAbandonedLock(QLockFile &lock, const QString &lockPath)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo info(lockPath);
    if (!info.exists() || info.lastModified().msecsTo(QDateTime::currentDateTime()) < 1000)
        return false;
    return lock.removeStaleLockFile();
}

// Takes the lock, trying again every few milliseconds while another process holds it. QLockFile's own
// wait doubles its pauses (up to seconds), and a process that saves one change after another takes the
// lock again at once after each: it would be found holding the lock at nearly every look.
bool takeLock(QLockFile &lock, const QString &lockPath)
{
    const QDeadlineTimer deadline(lockWaitMs);
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        if (removeAbandonedLock(lock, lockPath))
            continue;
        QThread::usleep(QRandomGenerator::global()->bounded(500, 4000));
    }
}

// Why the lock file beside path could not be taken, in words for the user.
QString lockFailure(const QLockFile &lock, const QString &path)
{
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("another program is changing it");
    // The lock file could not be made or written: say why the folder takes no file.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct statvfs disk;
    if (::statvfs(folder.constData(), &disk) == 0 && disk.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return QStringLiteral("its lock file could not be written");
}

}

class UserDefaults::Store {
public:
    explicit Store(QString path)
        : m_path(std::move(path))
        , m_lockPath(m_path + QStringLiteral(".lock"))
    {
        removeLeftovers();
        load();
    }

    const QString &path() const { return m_path; }

    // The file's keys and values as last read or written; guarded, since reads may come from any thread.
    QVariant value(const QString &key) const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.value(key);
    }
    bool contains(const QString &key) const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(key);
    }
    QStringList keys() const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.keys();
    }

    // Reads the file again when it is not the one last read or written here. A file that is gone (or
    // cannot be reached) is read as empty only when asked: before a change, what was last read stays,
    // so that the write puts all of it back rather than only the change.
    void refresh(bool goneMeansEmpty)
    {
        const AtomicFile::Stamp now = AtomicFile::stamp(m_path);
        if (now != m_stamp && (now.exists || goneMeansEmpty))
            load();
    }

    // Applies the changes and writes the whole file; when that fails nothing changes and the reason is
    // returned. Changes that change nothing write nothing.
    //
    // The whole read-modify-write holds the file's lock (the one QSettings takes too), so that another
    // process's change made meanwhile is read first and kept, never written over.
    std::optional<QString> apply(const QList<Change> &changes)
    {
        QMutexLocker writing(&m_writeMutex);
        refresh(false);
        if (m_unreadable.isEmpty() && sameValues(applied(changes), m_values))
            return std::nullopt;
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!QDir().mkpath(folder))
            return QStringLiteral("its folder %1 could not be made").arg(QDir::toNativeSeparators(folder));
        QLockFile fileLock(m_lockPath);
        if (!takeLock(fileLock, m_lockPath))
            return lockFailure(fileLock, m_path);
        refresh(false);
        if (!m_unreadable.isEmpty())
            return m_unreadable;
        QMap<QString, QVariant> next = applied(changes);
        if (sameValues(next, m_values))
            return std::nullopt;
        // A new file is the user's alone: it holds prompts and the providers' names and addresses.
        if (std::optional<QString> failure = AtomicFile::replace(m_path, SettingsFileFormat::serialize(next),
                                                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return failure;
        QMutexLocker values(&m_mutex);
        m_values = std::move(next);
        m_stamp = AtomicFile::stamp(m_path);
        return std::nullopt;
    }

private:
    // Temporary copies left by writes that were cut short (the process killed mid-save) go, once no
    // write is under way: under the lock, which every write holds. Without the lock at once (another
    // process is saving), they stay for a later start.
    void removeLeftovers()
    {
        const bool staleLock = QFileInfo::exists(m_lockPath);
        if (!staleLock && AtomicFile::leftovers(m_path).isEmpty())
            return;
        QLockFile lock(m_lockPath);
        if (!lock.tryLock(0) && !(removeAbandonedLock(lock, m_lockPath) && lock.tryLock(0)))
            return;
        for (const QString &leftover : AtomicFile::leftovers(m_path)) {
            if (QFile::remove(leftover))
                qCInfo(lcUserDefaults).noquote() << "removed" << leftover << "left by an unfinished save";
        }
    }

    // The values as they are with the changes made.
    QMap<QString, QVariant> applied(const QList<Change> &changes) const
    {
        QMap<QString, QVariant> next = m_values;
        for (const Change &change : changes) {
            const QString key = SettingsFileFormat::normalizedKey(change.first);
            if (change.second.isValid()) {
                next.insert(key, change.second);
                continue;
            }
            // As QSettings does: the key and every key below it go.
            next.remove(key);
            const QString below = key + QLatin1Char('/');
            next.removeIf([&below](const auto &entry) { return entry.key().startsWith(below); });
        }
        return next;
    }

    // Equal keys holding values of equal type and content: a Boolean is not the text "true".
    static bool sameValues(const QMap<QString, QVariant> &a, const QMap<QString, QVariant> &b)
    {
        if (a.size() != b.size())
            return false;
        for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
            if (x.key() != y.key() || x.value().typeId() != y.value().typeId() || x.value() != y.value())
                return false;
        }
        return true;
    }

    void load()
    {
        const AtomicFile::Stamp stamp = AtomicFile::stamp(m_path);
        QMap<QString, QVariant> values;
        QString unreadable;
        if (stamp.exists) {
            QFile probe(m_path);
            if (!probe.open(QIODevice::ReadOnly)) {
                // Writing now would replace settings that were never read.
                unreadable = QStringLiteral("it could not be read: ") + probe.errorString();
                qCWarning(lcUserDefaults).noquote() << "the settings file" << unreadable;
            } else {
                probe.close();
                QSettings settings(m_path, QSettings::IniFormat);
                for (const QString &key : settings.allKeys())
                    values.insert(key, settings.value(key));
            }
        }
        QMutexLocker lock(&m_mutex);
        m_values = std::move(values);
        m_unreadable = unreadable;
        m_stamp = stamp;
    }

    const QString m_path;
    const QString m_lockPath;
    // One change of the file at a time in this process; the lock file orders them between processes.
    QMutex m_writeMutex;
    mutable QMutex m_mutex;
    QMap<QString, QVariant> m_values;
    AtomicFile::Stamp m_stamp;
    // Why the file, though present, could not be read; writes are refused then.
    QString m_unreadable;
};

namespace {

QString standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kivo/Kivo.conf");
}

}

// One store per file for the whole process, as QSettings shares one cache per file.
std::shared_ptr<UserDefaults::Store> UserDefaults::storeFor(const QString &path)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<UserDefaults::Store>> stores;
    const QString key = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QMutexLocker lock(&mutex);
    std::shared_ptr<UserDefaults::Store> &store = stores[key];
    if (!store)
        store = std::make_shared<UserDefaults::Store>(key);
    else
        store->refresh(true);
    return store;
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *instance = new UserDefaults();
    return *instance;
}

UserDefaults::UserDefaults()
    : m_store(storeFor(standardPath()))
{
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_store(storeFor(filePath))
{
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::contains(const QString &key) const
{
    return m_store->contains(SettingsFileFormat::normalizedKey(key));
}

QStringList UserDefaults::allKeys() const
{
    return m_store->keys();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = this->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI file stores Booleans as the words "true" and "false".
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true");
    return false;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = this->value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant value = this->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_store->value(SettingsFileFormat::normalizedKey(key));
}

bool UserDefaults::setBool(const QString &key, bool value)
{
    return writeOne(key, value);
}

bool UserDefaults::setString(const QString &key, const QString &value)
{
    return writeOne(key, value);
}

bool UserDefaults::setData(const QString &key, const QByteArray &value)
{
    return writeOne(key, value);
}

bool UserDefaults::remove(const QString &key)
{
    return writeOne(key, QVariant());
}

void UserDefaults::sync()
{
    m_store->refresh(true);
}

bool UserDefaults::writeNow(const QList<Change> &changes)
{
    if (!write(changes))
        return false;
    for (const Change &change : changes)
        Q_EMIT changed(change.first);
    return true;
}

QString UserDefaults::fileName() const
{
    return m_store->path();
}

bool UserDefaults::write(const QList<Change> &changes)
{
    const std::optional<QString> failure = m_store->apply(changes);
    if (!failure) {
        m_writeFailure.clear();
        return true;
    }
    m_writeFailure = QStringLiteral("The settings file %1 could not be written (%2). The change was not saved, "
                                    "and the file was left as it was. Check that the file and its folder are "
                                    "writable and the disk is not full.")
                         .arg(QDir::toNativeSeparators(fileName()), *failure);
    QStringList keys;
    for (const Change &change : changes)
        keys.append(change.first);
    qCWarning(lcUserDefaults).noquote() << "not saved:" << keys.join(QStringLiteral(", ")) << "-" << *failure;
    return false;
}

bool UserDefaults::writeOne(const QString &key, const QVariant &value)
{
    if (write({{key, value}})) {
        Q_EMIT changed(key);
        return true;
    }
    // Later, so that the caller finishes its own change first and the views then read the stored value;
    // the failures of one turn of the event loop (one click may write twice) make one writeFailed().
    // A view that shows the stored value again may write it back while it hears of the failure; that
    // write failing too is part of the same failure.
    if (m_notifying)
        return false;
    if (!m_unsavedKeys.contains(key))
        m_unsavedKeys.append(key);
    if (m_unsavedKeys.size() == 1) {
        QMetaObject::invokeMethod(
            this, [this] {
                const QStringList keys = std::exchange(m_unsavedKeys, {});
                m_notifying = true;
                for (const QString &unsaved : keys)
                    Q_EMIT changed(unsaved);
                m_notifying = false;
                Q_EMIT writeFailed(m_writeFailure);
            },
            Qt::QueuedConnection);
    }
    return false;
}
