#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <optional>

// Replaces a whole file so that it holds either its old bytes or all of the new ones, never a part.
// QSaveFile does the replacing: the new bytes go into a temporary file beside the file (beside the
// target of a symbolic link, which stays a link), and only a complete file is renamed over the old one.
// On top of it every byte is checked to have reached the disk before the rename: the bytes are written
// through the temporary file's descriptor (a short write on a full disk gives its reason), synced and
// read back. On any failure the temporary file goes and the old file is left untouched.
class AtomicFile {
public:
    // Identifies one state of a file on disk: it changes whenever the file is written or replaced.
    struct Stamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    // The file's stamp now (of a link's target); exists is false when there is no file at path.
    static Stamp stamp(const QString &path);

    // Writes contents as the file at path, making its folder when needed. Nothing on success; otherwise
    // why it failed, in words for the user (the system's reason, such as "No space left on device").
    // A file that existed keeps its permissions; one the user made read-only (no write permission for
    // its owner) is refused and left as it is. A new file gets newFilePermissions when they are given
    // (whatever the umask), otherwise what the umask leaves of read and write for everyone.
    static std::optional<QString> replace(const QString &path, const QByteArray &contents,
                                          std::optional<QFileDevice::Permissions> newFilePermissions = std::nullopt);

    // The temporary copies that writes of the file at path may have left when they were cut short
    // (the process killed): "<name>.new-*" of earlier versions and QSaveFile's "<name>.XXXXXX", beside
    // the path and beside its link target. The caller makes sure no write of the file is under way.
    static QStringList leftovers(const QString &path);
};
