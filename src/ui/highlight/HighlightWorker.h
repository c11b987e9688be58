#pragma once

#include "ui/highlight/HighlightMarkup.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class HighlightJsEngine;

// Runs the one highlight.js engine on a thread of its own, so highlighting never holds up the GUI.
// Jobs run in the order they are given; a job whose context object is gone before it starts is
// skipped. Each answer comes back on the GUI thread, and only while the job's context still exists;
// answers that arrive together are handed out a slice per pass of the event loop (each lays out a code
// block), in the time SliceScheduler gives them, the rest in the passes after.
//
// The thread runs no event loop. JavaScriptCore schedules its garbage-collection timers on the
// GLib context of the thread that hosts a VM; a Qt event loop there would dispatch them, and their
// callbacks need a WTF main thread and run loop that this process never sets up (they crash in
// there). Without a loop the timers never fire, and the VMs collect only as they allocate: the
// garbage of a long answer's code blocks would stay. So once the jobs have stopped for a moment, the
// thread collects it.
class HighlightWorker : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<HighlightMarkup>)>;

    // How long the thread waits for more jobs before it collects the garbage of the last ones.
    static constexpr std::chrono::milliseconds idleCollectionDelay{1000};

    static HighlightWorker &shared();

    HighlightWorker();
    ~HighlightWorker() override;

    void highlight(const QString &code, const QString &language, QObject *context, Done done);
    // Lets the engine go once the jobs given so far are done: its VMs, with highlight.js and every grammar
    // compiled (tens of megabytes), and its helpers' VMs. The next job makes a new one (a first job then
    // takes a tenth of a second longer). The application asks for it when the user has closed a
    // conversation and left the app.
    void releaseEngine();
    // releaseEngine() on the shared worker, if it was ever made.
    static void releaseSharedEngine();
    // Test seam: how many times the idle thread has collected garbage (tests wait for a collection).
    int collections() const { return m_collections.load(); }
    // How many times the thread has let an engine go.
    int releases() const { return m_releases.load(); }

private:
    struct Job;

    void run();
    void answer(std::shared_ptr<Job> job, std::optional<HighlightMarkup> markup);
    // Hands out answers in order until the deadline (one at least); true once none is left.
    bool handOutAnswers(QDeadlineTimer deadline);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs; // guarded by m_mutex
    bool m_stopping = false;                 // guarded by m_mutex
    bool m_releasing = false;                // guarded by m_mutex
    std::atomic<int> m_collections{0};
    std::atomic<int> m_releases{0};
    std::thread m_thread;
    // Answers back on the GUI thread, not yet handed out; read and written there only.
    std::deque<std::pair<std::shared_ptr<Job>, std::optional<HighlightMarkup>>> m_answers;
};
