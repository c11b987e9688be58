#include "ui/message/search/SearchMarks.h"

#include <QElapsedTimer>

SearchMarks &SearchMarks::of(SearchService &service)
{
    if (auto *existing = service.findChild<SearchMarks *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SearchMarks(service);
}

SearchMarks::SearchMarks(SearchService &service)
    : QObject(&service)
    , m_service(service)
    , m_queryActive(!service.searchQuery().isEmpty())
{
    m_jobTimer.setInterval(0);
    connect(&m_jobTimer, &QTimer::timeout, this, &SearchMarks::runJobs);
    connect(&service, &SearchService::searchQueryUpdated, this, &SearchMarks::queryUpdated);
    connect(&service, &SearchService::searchMatchesChanged, this, &SearchMarks::matchesChanged);
    connect(&service, &SearchService::currentMatchIndexChanged, this, &SearchMarks::currentChanged);
    connect(&service, &SearchService::isSearchVisibleChanged, this, [this] {
        if (!isSearchVisible()) {
            m_jobs.clear();
            m_queued.clear();
            m_jobTimer.stop();
        }
        Q_EMIT searchVisibleChanged(isSearchVisible());
    });
    for (const SearchMatch &match : service.searchMatches())
        m_ranges.insert(match.messageId, match.ranges);
    m_current = service.currentMatch();
}

SearchMarks::Marks SearchMarks::marksFor(const QUuid &messageId) const
{
    if (!m_queryActive)
        return {};
    const auto found = m_ranges.constFind(messageId);
    if (found == m_ranges.cend())
        return {};
    Marks marks{*found, m_current && m_current->messageId == messageId, std::nullopt};
    if (marks.isCurrentMatch && m_current->rangeIndex >= 0 && m_current->rangeIndex < found->size())
        marks.currentRange = found->at(m_current->rangeIndex);
    return marks;
}

void SearchMarks::watch(const QUuid &messageId, QObject *receiver, std::function<void()> onChange)
{
    m_watchers[messageId].append({receiver, std::move(onChange)});
    connect(receiver, &QObject::destroyed, this, [this, messageId] {
        auto found = m_watchers.find(messageId);
        if (found == m_watchers.end())
            return;
        found->removeIf([](const Watcher &watcher) { return watcher.receiver.isNull(); });
        if (found->isEmpty())
            m_watchers.erase(found);
    });
}

void SearchMarks::notify(const QUuid &messageId)
{
    const auto found = m_watchers.constFind(messageId);
    if (found == m_watchers.cend())
        return;
    // A watcher may watch or go while it is told: it is told from a copy. Nearly every message has one
    // watcher, its row, and the search's end tells thousands of them.
    if (found->size() == 1) {
        const Watcher watcher = found->first();
        if (watcher.receiver)
            watcher.onChange();
        return;
    }
    const QList<Watcher> watchers = *found;
    for (const Watcher &watcher : watchers) {
        if (watcher.receiver)
            watcher.onChange();
    }
}

void SearchMarks::queryUpdated()
{
    const bool active = !m_service.searchQuery().isEmpty();
    if (active == m_queryActive)
        return;
    m_queryActive = active;
    Q_EMIT queryActiveChanged(active);
}

void SearchMarks::matchesChanged()
{
    QHash<QUuid, QList<TextRange>> ranges;
    ranges.reserve(m_service.searchMatches().size());
    for (const SearchMatch &match : m_service.searchMatches())
        ranges.insert(match.messageId, match.ranges);
    QList<QUuid> changed;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        if (m_ranges.value(it.key()) != it.value())
            changed.append(it.key());
    }
    for (auto it = m_ranges.cbegin(); it != m_ranges.cend(); ++it) {
        if (!ranges.contains(it.key()))
            changed.append(it.key());
    }
    m_ranges = std::move(ranges);
    const auto previous = m_current;
    m_current = m_service.currentMatch();
    if (previous != m_current) {
        for (const auto &match : {previous, m_current}) {
            if (match && !changed.contains(match->messageId))
                changed.append(match->messageId);
        }
    }
    // With no query, a row shows no marks and asks for them again when it shows its plain text.
    if (!m_queryActive)
        return;
    for (const QUuid &id : std::as_const(changed))
        notify(id);
}

void SearchMarks::currentChanged()
{
    const auto previous = m_current;
    m_current = m_service.currentMatch();
    if (previous == m_current)
        return;
    if (previous)
        notify(previous->messageId);
    if (m_current && (!previous || previous->messageId != m_current->messageId))
        notify(m_current->messageId);
}

void SearchMarks::prepareAhead(QObject *receiver, std::function<bool()> step)
{
    if (!isSearchVisible())
        return;
    // Opening the bar queues every row of the conversation: only a receiver already queued is looked for.
    if (m_queued.contains(receiver))
        std::erase_if(m_jobs, [receiver](const Job &job) { return job.receiver == receiver || job.receiver.isNull(); });
    m_queued.insert(receiver);
    m_jobs.push_back({receiver, receiver, std::move(step)});
    if (!m_jobTimer.isActive())
        m_jobTimer.start();
}

void SearchMarks::runJobs()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_jobs.empty() && clock.elapsed() < preparationSliceMs) {
        Job job = m_jobs.front();
        m_jobs.pop_front();
        if (job.receiver && !job.step())
            m_jobs.push_front(job);
        else
            m_queued.remove(job.key);
    }
    if (m_jobs.empty())
        m_jobTimer.stop();
}
