#include "ui/highlight/HighlightJsScorer.h"

#include "platform/BackgroundThread.h"

#include <atomic>
#include <utility>

// One call. Each language is highlighted by the first thread that claims it.
struct HighlightJsScorer::Job {
    const QString code;
    const QStringList languages;
    const int slots;
    std::unique_ptr<std::atomic<bool>[]> claimed;
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::optional<HighlightJsContext::Score>> scores; // guarded by mutex
    qsizetype done = 0; // guarded by mutex

    Job(const QString &code, const QStringList &languages, int slots)
        : code(code)
        , languages(languages)
        , slots(slots)
        , claimed(new std::atomic<bool>[size_t(languages.size())]())
        , scores(size_t(languages.size()))
    {
    }

    // The slot's own languages first (every slots-th one), so each context keeps meeting the same
    // grammars, then whatever the others have not started yet, from the end.
    void work(const HighlightJsContext &context, int slot)
    {
        const qsizetype count = languages.size();
        for (qsizetype i = slot; i < count; i += slots)
            run(context, i);
        for (qsizetype i = count - 1; i >= 0; --i)
            run(context, i);
    }

    void run(const HighlightJsContext &context, qsizetype i)
    {
        if (claimed[size_t(i)].exchange(true))
            return;
        auto score = context.score(code, languages.at(i));
        const std::lock_guard lock(mutex);
        scores[size_t(i)] = std::move(score);
        if (++done == languages.size())
            finished.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done == languages.size(); });
    }
};

HighlightJsScorer::HighlightJsScorer(int helperCount, const QStringList &helperGrammars)
    : m_helperCount(std::max(helperCount, 0))
    , m_helperGrammars(helperGrammars)
{
}

HighlightJsScorer::~HighlightJsScorer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

std::optional<std::vector<HighlightJsContext::Score>> HighlightJsScorer::score(const QString &code, const QStringList &languages,
                                                                               const HighlightJsContext &own)
{
    if (m_helpers.empty())
        startHelpers();
    const auto job = std::make_shared<Job>(code, languages, m_helperCount + 1);
    {
        const std::lock_guard lock(m_mutex);
        m_job = job;
        ++m_generation;
    }
    m_wake.notify_all();
    job->work(own, 0);
    job->wait();
    {
        const std::lock_guard lock(m_mutex);
        m_job.reset();
    }
    std::vector<HighlightJsContext::Score> scores;
    scores.reserve(job->scores.size());
    for (auto &score : job->scores) {
        if (!score)
            return std::nullopt;
        scores.push_back(std::move(*score));
    }
    return scores;
}

void HighlightJsScorer::collectGarbage()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_collections;
    }
    m_wake.notify_all();
}

void HighlightJsScorer::startHelpers()
{
    for (int i = 0; i < m_helperCount; ++i)
        m_helpers.emplace_back([this, i] { runHelper(i + 1); });
}

void HighlightJsScorer::runHelper(int slot)
{
    // A background thread already, as the thread that started it; named for itself, so that it is not taken
    // for a thread that has yet to name itself.
    BackgroundThread::enter("kivo-detect");
    const HighlightJsContext context(m_helperGrammars);
    unsigned long long seen = 0;
    unsigned long long collected = 0;
    for (;;) {
        std::shared_ptr<Job> job;
        bool collect = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || m_generation != seen || m_collections != collected; });
            if (m_stopping)
                return;
            if (m_generation != seen)
                job = m_job;
            seen = m_generation;
            collect = std::exchange(collected, m_collections) != m_collections;
        }
        if (collect)
            context.collectGarbage();
        // A helper that cannot load takes no languages; the others and the caller share them.
        if (job && context.isValid())
            job->work(context, slot);
    }
}
