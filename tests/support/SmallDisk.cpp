/*
 * Gives tests a tmpfs of fixed size inside a mount namespace private to the process.
 * enterPrivateMounts() must succeed before any SmallDisk can mount; each SmallDisk then mounts
 * over its folder, can fill itself until a given amount is left, remount read-only, and bind files
 * over themselves, and on destruction detaches every mount it made.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// Set only after both unsharing and making the mounts private succeeded; available() reports it.
bool entered = false;
}

bool SmallDisk::enterPrivateMounts()
{
    if (entered)
        return true;
    // A mount namespace of this process alone, whose mounts reach no other process.
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    // Makes every mount private, recursively, so that mounts made from here on do not propagate
    // back to the tree other processes see.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    entered = true;
    return true;
}

bool SmallDisk::available()
{
    return entered;
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes)
    : m_folder(folder)
    , m_filler(folder + QStringLiteral("/.filler"))
{
    // Without the namespace, or when the folder cannot be made, nothing is mounted and isMounted()
    // stays false.
    if (!entered || !QDir().mkpath(folder))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // Pinned binds are detached before the tmpfs they sit in; MNT_DETACH lets each unmount go
    // ahead even while files are open.
    for (const QString &file : m_pinned)
        ::umount2(QFile::encodeName(file).constData(), MNT_DETACH);
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fillLeaving(qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    qint64 size = 0;
    // Writes 4096-byte blocks until a write fails or writes nothing; errno then tells whether the
    // disk was full.
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written <= 0)
            break;
        size += written;
    }
    const bool full = errno == ENOSPC;
    // Give back whole pages, at least the bytes asked for.
    const qint64 back = (bytes + 4095) / 4096 * 4096;
    const bool shrunk = ::ftruncate(fd, size > back ? size - back : 0) == 0;
    ::close(fd);
    // Succeeds only when the disk really ran full and the filler could be shrunk.
    return full && shrunk;
}

void SmallDisk::empty()
{
    QFile::remove(m_filler);
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    // A remount changes only the flags of the mounted tmpfs; its files stay.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, nullptr) == 0;
}

bool SmallDisk::pin(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_pinned.append(file);
    return true;
}

QByteArray SmallDisk::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
