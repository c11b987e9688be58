#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// The threads of this process (or another) as the system sees them: their names and scheduling policies.
class ProcessThreads {
public:
    struct Thread {
        pid_t id = 0;
        QString name;
        int policy = -1; // SCHED_OTHER, SCHED_BATCH, ...; -1 when it could not be read
    };

    static QList<Thread> all();
    // The threads of another process (0: this one); none once it has ended.
    static QList<Thread> of(qint64 process);
    // The threads whose name is name.
    static QList<Thread> named(const QString &name);
};
