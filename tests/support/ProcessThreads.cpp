/*
 * Lists a process's threads by reading its /proc task folder: each entry's name is the thread id,
 * its comm file gives the thread name, and sched_getscheduler gives the policy. all() is of(0),
 * which reads /proc/self, and named() filters the list that all() returns.
 */
#include "support/ProcessThreads.h"

#include <QDir>
#include <QFile>

#include <sched.h>

QList<ProcessThreads::Thread> ProcessThreads::all()
{
    return of(0);
}

QList<ProcessThreads::Thread> ProcessThreads::of(qint64 process)
{
    QList<Thread> threads;
    const QDir tasks(process ? QStringLiteral("/proc/%1/task").arg(process) : QStringLiteral("/proc/self/task"));
    for (const QString &entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(entry + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        Thread thread;
        thread.id = pid_t(entry.toInt());
        // comm ends with a newline, which trimmed() drops.
        thread.name = QString::fromUtf8(comm.readAll()).trimmed();
        // sched_getscheduler returns -1 when the thread cannot be queried, the same value as the
        // field's default.
        thread.policy = sched_getscheduler(thread.id);
        threads.append(thread);
    }
    return threads;
}

QList<ProcessThreads::Thread> ProcessThreads::named(const QString &name)
{
    QList<Thread> threads = all();
    threads.removeIf([&name](const Thread &thread) { return thread.name != name; });
    return threads;
}
