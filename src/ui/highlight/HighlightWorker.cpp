#include "ui/highlight/HighlightWorker.h"

#include "engine/SliceScheduler.h"
#include "platform/BackgroundThread.h"
#include "ui/highlight/HighlightJsEngine.h"

#include <QPointer>

#include <atomic>

namespace {

// The engine starts its compiler and collector threads as it goes, with a policy of its own.
void adoptEngineThreads()
{
    BackgroundThread::adopt({"JITWorker", "HeapHelper"});
}

} // namespace

struct HighlightWorker::Job {
    QString code;
    QString language;
    QPointer<QObject> receiver; // read on the GUI thread only
    QMetaObject::Connection watch; // marks the job abandoned when the receiver goes
    Done done;
    std::atomic<bool> abandoned{false}; // the receiver is gone
};

namespace {

std::atomic<HighlightWorker *> sharedWorker{nullptr};

}

HighlightWorker &HighlightWorker::shared()
{
    static HighlightWorker worker;
    sharedWorker = &worker;
    return worker;
}

void HighlightWorker::releaseSharedEngine()
{
    if (HighlightWorker *worker = sharedWorker.load())
        worker->releaseEngine();
}

void HighlightWorker::releaseEngine()
{
    {
        const std::lock_guard lock(m_mutex);
        m_releasing = true;
    }
    m_wake.notify_one();
}

HighlightWorker::HighlightWorker()
{
    m_thread = std::thread([this] { run(); });
}

HighlightWorker::~HighlightWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HighlightWorker::highlight(const QString &code, const QString &language, QObject *context, Done done)
{
    auto job = std::make_shared<Job>();
    job->code = code;
    job->language = language;
    job->receiver = context;
    job->done = std::move(done);
    const std::weak_ptr<Job> weak = job;
    job->watch = connect(context, &QObject::destroyed, this, [weak] {
        if (const auto gone = weak.lock())
            gone->abandoned = true;
    });
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void HighlightWorker::answer(std::shared_ptr<Job> job, std::optional<HighlightMarkup> markup)
{
    // Several answers often come back in one pass of the event loop: they are handed out from the next one,
    // a slice at a time. Colours come after the segments of an answer and before find's text ahead: the
    // code already shows, plain, meanwhile.
    m_answers.emplace_back(std::move(job), std::move(markup));
    if (!SliceScheduler::instance().isScheduled(this))
        SliceScheduler::instance().schedule(this, SliceScheduler::Highlight, [this](QDeadlineTimer deadline) {
            return handOutAnswers(deadline);
        });
}

bool HighlightWorker::handOutAnswers(QDeadlineTimer deadline)
{
    return SliceScheduler::runSlice(deadline, [this] { return !m_answers.empty(); }, [this] {
        auto [job, markup] = std::move(m_answers.front());
        m_answers.pop_front();
        QObject::disconnect(job->watch);
        // Its context may have gone meanwhile.
        if (job->receiver)
            job->done(markup);
        return true;
    });
}

void HighlightWorker::run()
{
    // The helpers of an auto-detection, started from here, are background threads as well.
    BackgroundThread::enter("kivo-highlight");
    std::unique_ptr<HighlightJsEngine> engine;
    bool garbage = false; // jobs ran since the last collection
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            const auto woken = [this] { return m_stopping || !m_jobs.empty() || m_releasing; };
            if (garbage && !m_wake.wait_for(lock, idleCollectionDelay, woken)) {
                lock.unlock();
                engine->collectGarbage();
                adoptEngineThreads();
                garbage = false;
                ++m_collections;
                continue;
            }
            m_wake.wait(lock, woken);
            if (m_stopping)
                break;
            if (m_jobs.empty()) {
                // Asked to let the engine go, and nothing left to do.
                m_releasing = false;
                lock.unlock();
                if (engine) {
                    engine.reset();
                    ++m_releases;
                }
                garbage = false;
                continue;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job->abandoned)
                continue;
        }
        if (!engine)
            engine = std::make_unique<HighlightJsEngine>();
        std::optional<HighlightMarkup> markup;
        if (const auto html = engine->highlightHtml(job->code, job->language))
            markup = HighlightMarkup::fromHtml(*html);
        garbage = true;
        adoptEngineThreads();
        QMetaObject::invokeMethod(this, [this, job, markup = std::move(markup)]() mutable {
            answer(std::move(job), std::move(markup));
        }, Qt::QueuedConnection);
    }
    engine.reset(); // the VMs go on the thread that used them
}
