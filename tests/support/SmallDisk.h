#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A small file system (tmpfs) of the test's own, for writes that run out of space or meet a read-only
// disk. Mounting needs a mount namespace private to the test process: a test source enters it while
// the process is still single-threaded, with a line at file scope:
//     static const bool privateMounts = SmallDisk::enterPrivateMounts();
// That needs root (CI runs as root); elsewhere available() is false and the tests skip.
class SmallDisk {
public:
    static bool enterPrivateMounts();
    static bool available();

    // Mounts a tmpfs of the given size over folder (made when missing); unmounted when destroyed.
    SmallDisk(const QString &folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &folder() const { return m_folder; }

    // Fills the disk with a file of its own until only about this many bytes are left (whole pages).
    bool fillLeaving(qint64 bytes);
    // Frees what fillLeaving() took.
    void empty();
    // Mounts the disk read-only, or writable again.
    bool setReadOnly(bool readOnly);
    // Binds the file over itself: it stays readable and writable in place, but a rename onto it fails
    // (the file is busy as a mount point). Undone when the disk goes.
    bool pin(const QString &file);

    // The whole contents of a file; empty when it cannot be read.
    static QByteArray contents(const QString &path);

private:
    QString m_folder;
    QString m_filler;
    QList<QString> m_pinned;
    bool m_mounted = false;
};
