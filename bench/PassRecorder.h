#pragma once

// What the GUI thread handled in each pass of the event loop (the time between two ticks of a benchmark's
// 1 ms watchdog), for KIVO_BENCH_PASSES=MS: the application object of a benchmark that tells long passes apart.
#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

// What the GUI thread handled between two ticks of the watchdog, for KIVO_BENCH_PASSES: each event that
// took at least half a millisecond, with its receiver (a timer's or a notifier's owner, which says more).
class PassRecorder : public QApplication {
public:
    // A pass longer than a frame at 60 Hz is printed, whatever its CPU.
    static constexpr double frameBudgetMs = 16;

    struct Handled {
        const char *receiver;
        const char *owner;
        int type;
        int interval; // of a timer, which tells timers apart
        double ms;
    };

    PassRecorder(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        m_thresholdMs = qEnvironmentVariableIsSet("KIVO_BENCH_PASSES") ? qEnvironmentVariableIntValue("KIVO_BENCH_PASSES") : 0;
        m_handled.reserve(4096);
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_thresholdMs || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth > 0) {
            // Within an event: only the widgets drawn, which say what a long paint drew.
            if (event->type() != QEvent::Paint)
                return QApplication::notify(receiver, event);
            bool result = false;
            const double ms = timedNotify(receiver, event, result);
            if (ms >= 1 && m_handled.size() < m_handled.capacity())
                m_handled.push_back({receiver->metaObject()->className(), "(drawn)", QEvent::Paint, -1, ms});
            return result;
        }
        const char *name = receiver->metaObject()->className();
        const char *owner = receiver->parent() ? receiver->parent()->metaObject()->className() : "";
        const int type = event->type();
        const auto *timer = type == QEvent::Timer ? qobject_cast<QTimer *>(receiver) : nullptr;
        const int interval = timer ? timer->interval() : -1;
        bool result = false;
        const double ms = timedNotify(receiver, event, result);
        if (ms >= 0.5 && m_handled.size() < m_handled.capacity())
            m_handled.push_back({name, owner, type, interval, ms});
        Totals &pass = m_pass[type];
        ++pass.count;
        pass.ms += ms;
        Totals &totals = m_totals[type];
        ++totals.count;
        totals.ms += ms;
        totals.longestMs = std::max(totals.longestMs, ms);
        return result;
    }

    // Delivers the event; returns the GUI thread's CPU time it took, in milliseconds.
    double timedNotify(QObject *receiver, QEvent *event, bool &result)
    {
        timespec start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        ++m_depth;
        result = QApplication::notify(receiver, event);
        --m_depth;
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    }

    // Prints, and forgets, the GUI thread's time per kind of event since the last call: the kinds that took
    // the most, with how often they came, their mean and their longest.
    void printTotals()
    {
        if (!m_thresholdMs)
            return;
        QList<std::pair<int, Totals>> kinds;
        for (auto it = m_totals.cbegin(); it != m_totals.cend(); ++it)
            kinds.append({it.key(), it.value()});
        std::sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.second.ms > b.second.ms; });
        std::printf("    events by kind (type: count, total, mean, longest):");
        for (qsizetype i = 0; i < std::min<qsizetype>(kinds.size(), 6); ++i) {
            const Totals &t = kinds[i].second;
            std::printf(" %d: %d, %.0f ms, %.2f ms, %.1f ms;", kinds[i].first, t.count, t.ms, t.ms / t.count, t.longestMs);
        }
        std::printf("\n");
        m_totals.clear();
    }

    // Called at every tick: prints the pass just ended if it used at least the threshold of CPU.
    void tick(double gapMs, double cpuMs)
    {
        if (m_thresholdMs && (cpuMs >= m_thresholdMs || gapMs > frameBudgetMs)) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("    pass: %.1f ms (%.1f ms CPU) ending at %.6f s:", gapMs, cpuMs, now.tv_sec + now.tv_nsec / 1e9);
            for (const Handled &h : m_handled) {
                if (h.interval >= 0)
                    std::printf(" %s(%d ms)%s%s %.1f;", h.receiver, h.interval, *h.owner ? "<" : "", h.owner, h.ms);
                else
                    std::printf(" %s%s%s/%d %.1f;", h.receiver, *h.owner ? "<" : "", h.owner, h.type, h.ms);
            }
            // The pass's events of all sizes by kind, and what the thread did outside any event.
            double inEvents = 0;
            for (const Totals &kind : m_pass)
                inEvents += kind.ms;
            std::printf(" | outside events %.1f ms; by kind:", cpuMs - inEvents);
            for (auto it = m_pass.cbegin(); it != m_pass.cend(); ++it)
                if (it.value().ms >= 0.3)
                    std::printf(" %d: %d, %.1f ms;", it.key(), it.value().count, it.value().ms);
            // How often the thread left its CPU: waiting (for the X server, a lock, the next event) or taken
            // off it by the kernel for another thread. A long pass with neither, and with less CPU than it
            // lasted, is the machine's: its virtual CPU was not run.
            const Switches switched = switches();
            std::printf(" | off the CPU: %ld waiting, %ld preempted", switched.waited - m_switches.waited,
                        switched.preempted - m_switches.preempted);
            std::printf("\n");
        }
        startPass();
    }

    // Prints what comes next (a step of the benchmark), among the passes printed.
    void note(const char *what)
    {
        if (m_thresholdMs) {
            std::printf("    -- %s\n", what);
            std::fflush(stdout);
        }
    }

    static PassRecorder *instance() { return static_cast<PassRecorder *>(qApp); }

    // Forgets what was handled so far: a pass starts now.
    void startPass()
    {
        m_handled.clear();
        m_pass.clear();
        if (m_thresholdMs)
            m_switches = switches();
    }

private:
    struct Totals {
        int count = 0;
        double ms = 0;
        double longestMs = 0;
    };
    // The GUI thread's context switches so far.
    struct Switches {
        long waited = 0;
        long preempted = 0;
    };

    static Switches switches()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nvcsw, usage.ru_nivcsw};
    }

    int m_thresholdMs = 0;
    int m_depth = 0;
    std::vector<Handled> m_handled;
    QMap<int, Totals> m_totals;
    QMap<int, Totals> m_pass;
    Switches m_switches;
};

