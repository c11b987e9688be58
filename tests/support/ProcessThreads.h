#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// The threads of this process as the system sees them: their names and scheduling policies.
class ProcessThreads {
public:
    struct Thread {
        pid_t id = 0;
        QString name;
        int policy = -1; // SCHED_OTHER, SCHED_BATCH, ...; -1 when it could not be read
    };

    static QList<Thread> all();
    // The threads whose name is name.
    static QList<Thread> named(const QString &name);
};
