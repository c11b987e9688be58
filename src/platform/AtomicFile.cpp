#include "platform/AtomicFile.h"

#include "platform/DescriptorWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

// Closes the descriptor when it goes out of scope.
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

private:
    int m_fd;
};

// The whole contents behind a descriptor compared with expected, read from the start without moving
// the descriptor's offset; 0 when they are equal, otherwise the error (EIO for a difference).
int compareWith(int fd, const QByteArray &expected)
{
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), size_t(buffer.size()), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        if (offset + got > expected.size()
            || std::memcmp(expected.constData() + offset, buffer.constData(), size_t(got)) != 0)
            return EIO;
        offset += got;
    }
    return offset == expected.size() ? 0 : EIO;
}

// The same for the file a descriptor opened for writing only stands for: read through a descriptor of
// its own (the temporary file may have no name in the folder yet).
int compareFile(int fd, const QByteArray &expected)
{
    const int direct = compareWith(fd, expected);
    if (direct != EBADF)
        return direct;
    const Descriptor reader(::open(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                                   O_RDONLY | O_CLOEXEC));
    if (reader.get() < 0)
        return errno;
    return compareWith(reader.get(), expected);
}

// Where a write of path lands: the target of a symbolic link (of a chain of them), as QSaveFile finds it,
// also when the target does not exist yet.
QString writtenPath(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

// A name QSaveFile gives its temporary file beside name: name, a dot and six random letters. A name a
// person would give (all lower or all upper case, such as ".backup") is not taken for one.
bool isSaveFileName(const QString &candidate, const QString &name)
{
    if (candidate.size() != name.size() + 7 || !candidate.startsWith(name + QLatin1Char('.')))
        return false;
    bool upper = false;
    bool lower = false;
    for (const QChar c : QStringView(candidate).last(6)) {
        if (c >= u'A' && c <= u'Z')
            upper = true;
        else if (c >= u'a' && c <= u'z')
            lower = true;
        else
            return false;
    }
    return upper && lower;
}

// A name the writer of earlier versions gave its temporary file: name, ".new-" and a base-36 number.
bool isEarlierTemporaryName(const QString &candidate, const QString &name)
{
    const QString prefix = name + QStringLiteral(".new-");
    if (candidate.size() <= prefix.size() || !candidate.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(candidate).sliced(prefix.size())) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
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

std::optional<QString> AtomicFile::replace(const QString &path, const QByteArray &contents,
                                           std::optional<QFileDevice::Permissions> newFilePermissions)
{
    const QString target = writtenPath(path);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("its folder %1 could not be made").arg(QDir::toNativeSeparators(folder));

    // A file the user made read-only stays as it is. Its owner's write bit decides also for a process
    // that could write regardless (root).
    struct stat existing;
    const QByteArray targetName = QFile::encodeName(target);
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return QStringLiteral("a folder has its name");
        if (!(existing.st_mode & S_IWUSR) || ::access(targetName.constData(), W_OK) != 0)
            return QStringLiteral("the file is read-only");
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const auto fail = [&file](const QString &reason) -> std::optional<QString> {
        file.cancelWriting();
        return reason;
    };
    // QSaveFile gives the temporary file the permissions of the file it replaces; a new one gets those
    // asked for before any byte is in it.
    if (!exists && newFilePermissions && !file.setPermissions(*newFilePermissions))
        return fail(file.errorString());
    // QSaveFile makes the temporary file and puts it in place; the bytes go through its descriptor, so
    // that a short write is followed by another that reports why the disk took no more (Qt's file classes
    // report a short write without its reason).
    if (const int error = DescriptorWriter::writeAll(file.handle(), contents))
        return fail(systemReason(error));
    if (::fsync(file.handle()) != 0)
        return fail(systemReason(errno));
    if (const int error = compareFile(file.handle(), contents))
        return fail(systemReason(error));
    if (!file.commit())
        return file.errorString();

    // The rename itself reaches the disk with the folder; the file is in place already, so a failure
    // here changes nothing for the caller.
    const Descriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return std::nullopt;
}

QStringList AtomicFile::leftovers(const QString &path)
{
    QStringList found;
    for (const QString &file : {QFileInfo(path).absoluteFilePath(), writtenPath(path)}) {
        const QFileInfo info(file);
        const QString name = info.fileName();
        const QDir folder = info.absoluteDir();
        const QStringList entries =
            folder.entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &entry : entries) {
            const QString candidate = folder.filePath(entry);
            if ((isSaveFileName(entry, name) || isEarlierTemporaryName(entry, name)) && !found.contains(candidate)
                && !QFileInfo(candidate).isSymLink())
                found.append(candidate);
        }
    }
    return found;
}
