#pragma once

#include "engine/KeychainError.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QThread;

// Runs keyring work one job at a time on a thread of its own, so that a slow, locked or hung keyring
// never holds up the GUI thread. Each job has a time limit: when the keyring has not answered by
// then, the job's Secret Service calls are cancelled and it ends with a "did not answer" error; a job
// still waiting for its turn then is skipped. Results arrive on the thread of the context object,
// and not at all once it is gone.
class KeychainQueue : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    // What a job gives back: a value (for reads), or the error that stopped it.
    struct Result {
        std::optional<QString> value;
        std::optional<KeychainError> error;
    };
    using Work = std::function<Result()>;
    using Done = std::function<void(const Result &)>;

    // The queue the application uses; created on first use on the GUI thread.
    static KeychainQueue &shared();

    explicit KeychainQueue(QObject *parent = nullptr);
    ~KeychainQueue() override;

    using Clock = std::chrono::steady_clock;

    // Work runs on the keyring thread and must touch nothing else; done runs in context's thread.
    void run(Work work, QObject *context, Done done);
    // The same with a deadline of its own: the job ends by then whenever it starts, also when it waits
    // behind other work or for resume(). The jobs of one user action (a Save) share the deadline taken
    // when the action began, so that its error comes by then however many calls it makes.
    void run(Work work, QObject *context, Done done, Clock::time_point deadline);
    // The time limit from now: the deadline of an action that begins now.
    Clock::time_point deadlineFromNow() const { return Clock::now() + m_timeout; }

    // Keeps jobs from starting until resume(): the application's start holds the keyring, and the
    // libraries it opens, back until its window is up. Jobs asked for meanwhile start on resume() in
    // the order they were asked for, their time limits counted from then; a job whose context is gone
    // by then is dropped.
    void hold();
    void resume();

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // Test seam: short limits let tests reach a hung keyring's end quickly.
    // Applies to jobs started afterwards.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    // Without a deadline, the time limit counts from the job's start (after resume(), when held).
    void schedule(Work work, QObject *context, Done done, std::optional<Clock::time_point> deadline);
    void start(Work work, QObject *context, Done done, std::optional<Clock::time_point> deadline);

    QThread *m_thread;
    QObject *m_worker;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    bool m_held = false;
    std::vector<std::function<void()>> m_waiting;
};
