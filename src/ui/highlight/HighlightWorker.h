#pragma once

#include "ui/highlight/HighlightMarkup.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Highlights code with highlight.js in a helper process (kivo-highlight, beside Kivo's executable), so
// that JavaScriptCore, its VMs and their heaps never live in Kivo's memory: the helper's memory goes back
// to the system, all of it, when the helper ends. The helper is started with the first job, ends on its
// own after a minute without work, and is let go when the app trims its memory; the next job starts
// another. Jobs run in the order they are given, one at a time; a job whose context object is gone before
// its turn is skipped. Each answer comes back on the GUI thread, and only while the job's context still
// exists; answers that arrive together are handed out a slice per pass of the event loop (each lays out a
// code block), in the time SliceScheduler gives them, the rest in the passes after.
//
// Nothing here waits for the helper: it is spoken to through QProcess's pipes as the event loop finds
// them ready. A helper that cannot be started, crashes, speaks garbage or takes too long over a job gives
// that job nothing (the code stays plain); the next job starts a new helper. One that cannot be started
// is tried again only once memory has been trimmed, not for every code block.
class HighlightWorker : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<HighlightMarkup>)>;

    // How long one job may take before its helper is ended (auto-detection of a long block takes seconds).
    static constexpr std::chrono::milliseconds jobTimeout{30000};

    static HighlightWorker &shared();

    // The helper beside the running executable, links resolved (the build tree's bin/, tests' and
    // benchmarks' folders, or the installation's).
    static QString defaultProgram();

    explicit HighlightWorker(QString program = defaultProgram());
    ~HighlightWorker() override;

    void highlight(const QString &code, const QString &language, QObject *context, Done done);
    // Lets the helper go once the jobs given so far are done, and with it JavaScriptCore with highlight.js
    // and every grammar compiled (tens of megabytes). The next job starts a new one (its first job then
    // takes a tenth of a second longer). The application asks for it when the user has closed a
    // conversation and left the app.
    void releaseEngine();
    // releaseEngine() on the shared worker, if it was ever made.
    static void releaseSharedEngine();
    // Test seam: how many times the helper has collected its garbage once the jobs stopped.
    int collections() const { return m_collections; }
    // How many helpers were let go and have ended.
    int releases() const { return m_releases; }
    // Test seam: the running helper's process id, 0 when none runs.
    qint64 helperProcessId() const;

private:
    struct Job;

    void sendNext();
    bool startHelper();
    void stopHelper();
    void readReplies();
    void helperEnded(QProcess *helper, bool finishedCleanly);
    void endHelper(QProcess *helper);
    void answer(std::shared_ptr<Job> job, std::optional<HighlightMarkup> markup);
    // Hands out answers in order until the deadline (one at least); true once none is left.
    bool handOutAnswers(QDeadlineTimer deadline);

    const QString m_program;
    QProcess *m_helper = nullptr;   // the helper jobs go to
    QProcess *m_retiring = nullptr; // a helper let go, not yet ended
    QByteArray m_received;          // the helper's output not yet read as replies
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::shared_ptr<Job> m_current; // sent, not yet answered
    quint64 m_lastId = 0;
    bool m_releasing = false;   // let the helper go once the jobs are done
    bool m_unavailable = false; // the helper could not be started
    int m_collections = 0;
    int m_releases = 0;
    QTimer m_timeout;
    // Answers not yet handed out.
    std::deque<std::pair<std::shared_ptr<Job>, std::optional<HighlightMarkup>>> m_answers;
};
