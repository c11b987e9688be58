#pragma once

#include "engine/SliceScheduler.h"

#include <QObject>
#include <QStringList>

// Writes "|" into a log at the start of every pass of the slice scheduler (its work runs first: nothing
// else has its priority), so that a test reads which work ran in which pass.
class PassMarks {
public:
    explicit PassMarks(QStringList &log)
    {
        SliceScheduler::instance().schedule(&m_marker, SliceScheduler::Search, [&log](QDeadlineTimer) {
            log << QStringLiteral("|");
            return false;
        });
    }
    ~PassMarks() { SliceScheduler::instance().cancel(&m_marker); }
    PassMarks(const PassMarks &) = delete;
    PassMarks &operator=(const PassMarks &) = delete;

    // The log as one line, "| a b | a": the passes after the last work ran (nothing but marks) left out.
    static QString runs(const QStringList &log)
    {
        QString runs = log.join(QLatin1Char(' '));
        while (runs.endsWith(QLatin1String(" |")))
            runs.chop(2);
        return runs;
    }

private:
    QObject m_marker;
};
