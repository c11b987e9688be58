#include "engine/KeychainQueue.h"

#include "platform/BackgroundThread.h"
#include "platform/SecretStore.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

// One job's state, shared by the keyring thread and the context's thread.
struct Job {
    SecretStore::Cancellation cancellation;
    // Set once by whichever comes first: the result, or the time limit.
    std::atomic<bool> ended{false};

    bool end() { return !ended.exchange(true); }
};

}

KeychainQueue &KeychainQueue::shared()
{
    static KeychainQueue *instance = new KeychainQueue();
    return *instance;
}

KeychainQueue::KeychainQueue(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_worker(new QObject)
{
    m_thread->setObjectName(QStringLiteral("Keyring"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // Reading a key starts the keyring helper, which opens the keyring's library and its connection (the
    // helper follows this thread, as would a thread of their own here): work beside the GUI thread that
    // must not take the processor from it.
    QMetaObject::invokeMethod(m_worker, [] { BackgroundThread::enter("kivo-keyring"); }, Qt::QueuedConnection);
}

KeychainQueue::~KeychainQueue()
{
    m_thread->quit();
    // A call the keyring never answers must not hold up the end of the process: cancelled jobs end quickly.
    m_thread->wait(std::chrono::duration_cast<std::chrono::milliseconds>(m_timeout).count());
}

void KeychainQueue::run(Work work, QObject *context, Done done)
{
    schedule(std::move(work), context, std::move(done), std::nullopt);
}

void KeychainQueue::run(Work work, QObject *context, Done done, Clock::time_point deadline)
{
    schedule(std::move(work), context, std::move(done), deadline);
}

void KeychainQueue::schedule(Work work, QObject *context, Done done, std::optional<Clock::time_point> deadline)
{
    if (!m_held) {
        start(std::move(work), context, std::move(done), deadline);
        return;
    }
    m_waiting.push_back(
        [this, work = std::move(work), receiver = QPointer<QObject>(context), done = std::move(done), deadline] {
            if (receiver)
                start(work, receiver.data(), done, deadline);
        });
}

void KeychainQueue::hold()
{
    m_held = true;
}

void KeychainQueue::resume()
{
    if (!m_held)
        return;
    m_held = false;
    const std::vector<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()> &startJob : waiting)
        startJob();
}

void KeychainQueue::start(Work work, QObject *context, Done done, std::optional<Clock::time_point> deadline)
{
    auto job = std::make_shared<Job>();
    const QPointer<QObject> receiver(context);
    const std::chrono::milliseconds limit =
        deadline ? std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()),
                            std::chrono::milliseconds(0))
                 : m_timeout;
    QTimer::singleShot(limit, context, [job, done] {
        if (!job->end())
            return;
        job->cancellation.cancel();
        done(Result{std::nullopt, KeychainError::timedOut()});
    });
    QMetaObject::invokeMethod(m_worker, [job, work = std::move(work), receiver, done = std::move(done), this] {
        if (job->ended)
            return;
        Result result;
        {
            const SecretStore::Cancellation::Scope scope(job->cancellation);
            result = work();
        }
        // Delivered through the queue, which outlives the job: the receiver is checked on its own thread.
        QMetaObject::invokeMethod(this, [job, receiver, done, result] {
            if (!receiver)
                return;
            QMetaObject::invokeMethod(receiver.data(), [job, done, result] {
                if (job->end())
                    done(result);
            }, Qt::AutoConnection);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}
