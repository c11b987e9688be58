#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces a whole file so that it holds either its old bytes or all of the new ones, never a part:
// the new bytes go into a new file beside it, every write is checked (a short write on a full disk
// counts as a failure, though Qt's own file classes may let it pass), the file is flushed to the disk,
// read back and compared, and only then renamed over the old one. On any failure the new file is
// removed and the old one is left untouched.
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

    // The file's stamp now; exists is false when there is no file at path.
    static Stamp stamp(const QString &path);

    // Writes contents as the file at path, making its folder when needed. Nothing on success; otherwise
    // why it failed, in words for the user (the system's reason, such as "No space left on device").
    // A file that existed keeps its permissions.
    static std::optional<QString> replace(const QString &path, const QByteArray &contents);
};
