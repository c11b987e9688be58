#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor when it goes out of scope, unless taken.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the system's error, if any.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Writes every byte, or gives the error that stopped it: a write that takes fewer bytes than offered is
// followed by another for the rest, which then reports why the disk took no more.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

// The file's whole contents compared with expected, read through a descriptor of its own.
int compareWith(const QByteArray &path, const QByteArray &expected)
{
    Descriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return errno;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        if (offset + got > expected.size() || std::memcmp(expected.constData() + offset, buffer.constData(), size_t(got)))
            return EIO;
        offset += got;
    }
    return offset == expected.size() ? 0 : EIO;
}

}

AtomicFile::Stamp AtomicFile::stamp(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

std::optional<QString> AtomicFile::replace(const QString &path, const QByteArray &contents)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("its folder %1 could not be made").arg(QDir::toNativeSeparators(folder));

    const QByteArray target = QFile::encodeName(path);
    struct stat existing;
    const bool replacing = ::stat(target.constData(), &existing) == 0;

    // A name of its own beside the target, so that the rename stays within one file system.
    QByteArray partial;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        partial = target + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemReason(errno);
    }
    if (fd < 0)
        return systemReason(EEXIST);
    Descriptor file(fd);

    const auto fail = [&partial](int error) -> std::optional<QString> {
        ::unlink(partial.constData());
        return systemReason(error);
    };
    if (replacing && ::fchmod(file.get(), existing.st_mode & 07777) != 0)
        return fail(errno);
    if (const int error = writeAll(file.get(), contents.constData(), contents.size()))
        return fail(error);
    if (::fsync(file.get()) != 0)
        return fail(errno);
    if (const int error = file.close())
        return fail(error);
    if (const int error = compareWith(partial, contents))
        return fail(error);
    if (::rename(partial.constData(), target.constData()) != 0)
        return fail(errno);

    // The rename itself reaches the disk with the folder; the file is in place already, so a failure
    // here changes nothing for the caller.
    Descriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return std::nullopt;
}
