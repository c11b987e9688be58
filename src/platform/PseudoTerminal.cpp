#include "platform/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QQueue>
#include <QSet>

#include <dirent.h>
#include <unistd.h>

namespace PseudoTerminal {
namespace {

// A bound on the processes looked at, so that a huge process table cannot stall a capture.
constexpr int maxProcesses = 8192;

enum class Holds { Yes, No, Unreadable };

Holds holdsMaster(const QString &procRoot, qint64 pid)
{
    const QByteArray folder = QFile::encodeName(QStringLiteral("%1/%2/fd").arg(procRoot).arg(pid));
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return Holds::Unreadable;
    Holds result = Holds::No;
    char target[64];
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = folder + '/' + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QByteArray path(target, length);
        if (path == "/dev/ptmx" || path == "/dev/pts/ptmx") {
            result = Holds::Yes;
            break;
        }
    }
    ::closedir(dir);
    return result;
}

// The parent of each process: the fourth field of /proc/PID/stat, after the command name in
// parentheses (which may itself hold spaces and parentheses).
QHash<qint64, QList<qint64>> childrenByParent(const QString &procRoot)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int seen = 0;
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        if (++seen > maxProcesses)
            break;
        QFile stat(procRoot + u'/' + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.read(1024);
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        bool ok = false;
        const qint64 parent = fields.value(1).toLongLong(&ok);
        if (ok)
            children[parent].append(pid);
    }
    return children;
}

} // namespace

std::optional<bool> heldByProcessTree(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    switch (holdsMaster(procRoot, pid)) {
    case Holds::Yes:
        return true;
    case Holds::Unreadable:
        return std::nullopt;
    case Holds::No:
        break;
    }
    // The processes it started, and theirs. One whose open files cannot be read (a sandboxed helper,
    // say) is passed over: the window's own process is known, and it is not a terminal.
    const QHash<qint64, QList<qint64>> children = childrenByParent(procRoot);
    QQueue<qint64> queue;
    QSet<qint64> visited{pid};
    for (qint64 child : children.value(pid))
        queue.enqueue(child);
    while (!queue.isEmpty() && visited.size() < maxProcesses) {
        const qint64 next = queue.dequeue();
        if (visited.contains(next))
            continue;
        visited.insert(next);
        if (holdsMaster(procRoot, next) == Holds::Yes)
            return true;
        for (qint64 child : children.value(next))
            queue.enqueue(child);
    }
    return false;
}

} // namespace PseudoTerminal
