#include "ui/message/search/SearchMarks.h"

#include "engine/SliceScheduler.h"
#include "ui/message/search/HighlightedText.h"

#include <QFontMetricsF>

#include <QWidget>

#include <algorithm>
#include <limits>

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
    connect(&service, &SearchService::searchQueryUpdated, this, &SearchMarks::queryUpdated);
    connect(&service, &SearchService::searchMatchesChanged, this, &SearchMarks::matchesChanged);
    connect(&service, &SearchService::currentMatchIndexChanged, this, &SearchMarks::currentChanged);
    connect(&service, &SearchService::isSearchVisibleChanged, this, [this] {
        if (!isSearchVisible()) {
            m_jobs.clear();
            for (auto &member : m_members.members())
                member.waiting = false;
            SliceScheduler::instance().cancel(this);
        } else {
            queueMembers();
        }
        Q_EMIT searchVisibleChanged(isSearchVisible());
        // The monospaced font is loaded by the time the bar opens, not at the first keystroke, which turns
        // the rows on screen to it (if the bar opens before the rows were made, it is loaded now).
        if (isSearchVisible())
            loadTextFont();
    });
    for (const SearchMatch &match : service.searchMatches())
        m_ranges.insert(match.messageId, match.ranges);
    m_current = service.currentMatch();
    // The monospaced font of find's plain text is loaded as the first rows are made, not when the bar first
    // opens: after a long conversation was laid out, the heap it left made loading the font (thousands of
    // allocations) take tens of milliseconds. Kept loaded from then on: the font cache lets go of fonts no
    // one holds.
    SliceScheduler::instance().schedule(&m_fontKey, SliceScheduler::Release, [this](QDeadlineTimer) {
        loadTextFont();
        return true;
    });
}

void SearchMarks::loadTextFont()
{
    if (m_textFont)
        return;
    SliceScheduler::instance().cancel(&m_fontKey);
    // Its first use loads the font and finds its glyphs.
    m_textFont.emplace(HighlightedText::textFont());
    m_textFont->horizontalAdvance(u' ');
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
    // The rows show their plain text or their Markdown: those on screen now, the others nearest first.
    m_rowRefreshes.refreshAll();
    Q_EMIT queryActiveChanged(active);
}

void SearchMarks::matchesChanged()
{
    QHash<QUuid, QList<TextRange>> ranges;
    ranges.reserve(m_service.searchMatches().size());
    for (const SearchMatch &match : m_service.searchMatches())
        ranges.insert(match.messageId, match.ranges);
    // With no query, a row shows no marks and asks for them again when it shows its plain text (the query
    // may be emptied a moment before this hears of it): no row is told, so which of them changed is not
    // worked out (Escape empties the matches of thousands of rows in the pass the user waits for).
    if (!m_queryActive || m_service.searchQuery().isEmpty()) {
        m_ranges = std::move(ranges);
        m_current = m_service.currentMatch();
        return;
    }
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
    // The row of the current match first; the others as far as the pass allows now, the rest in the passes
    // that follow (a search through a long conversation changes the marks of thousands of rows at once).
    // Heard from a search done a slice per pass, "now" is what is left of its slice: the search has spent
    // most of the pass already.
    if (m_current) {
        const qsizetype at = changed.indexOf(m_current->messageId);
        if (at > 0)
            changed.move(at, 0);
    }
    m_notes.append(changed.cbegin(), changed.cend());
    QDeadlineTimer now(notifySliceMs, Qt::PreciseTimer);
    if (const std::optional<QDeadlineTimer> slice = SliceScheduler::instance().runningDeadline(); slice && *slice < now)
        now = *slice;
    if (!deliverNotes(now) && !SliceScheduler::instance().isScheduled(&m_notesKey))
        SliceScheduler::instance().schedule(&m_notesKey, SliceScheduler::Search, [this](QDeadlineTimer deadline) {
            return deliverNotes(deadline);
        });
}

bool SearchMarks::deliverNotes(QDeadlineTimer deadline)
{
    return SliceScheduler::runSlice(deadline, [this] { return !m_notes.empty(); }, [this] {
        notify(m_notes.takeFirst());
        return true;
    });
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

void SearchMarks::orderJobs()
{
    // The rows on screen and near it first, so that a keystroke soon after opening finds them ready. Put in
    // order once for the jobs that arrived together (opening the bar queues every row), by how far each is
    // when they are put in order; not again at every slice. Once a query is typed that order no longer
    // matters (the rows have shown their plain text, and a row that shows it needs nothing ahead), and
    // working it out for every row would be a stall of its own.
    RowPlaces places;
    for (Job &job : m_jobs) {
        const auto *view = qobject_cast<const QWidget *>(m_members[job.member].object);
        if (!view || !view->isVisible()) {
            job.distance = std::numeric_limits<int>::max(); // not shown: last
            continue;
        }
        job.distance = places.placeOf(view).screensAway;
    }
    std::stable_sort(m_jobs.begin(), m_jobs.end(), [](const Job &a, const Job &b) { return a.distance < b.distance; });
}

void SearchMarks::enlistAhead(QObject *receiver, std::function<bool(QDeadlineTimer deadline)> step)
{
    const qsizetype before = m_members.size();
    m_members.enlist(this, receiver, std::move(step), m_jobs.empty());
    if (m_members.size() > before && isSearchVisible())
        queueMember(m_members.size() - 1);
}

void SearchMarks::queueMembers()
{
    m_jobs.reserveMore(std::size_t(m_members.size()));
    for (qsizetype i = 0; i < m_members.size(); ++i)
        queueMember(i);
}

void SearchMarks::queueMember(qsizetype index)
{
    auto &member = m_members[index];
    if (!member.object || member.waiting)
        return;
    member.waiting = true;
    m_jobs.push_back({index, 0});
    m_jobsOrdered = false;
    if (!SliceScheduler::instance().isScheduled(this))
        SliceScheduler::instance().schedule(this, SliceScheduler::Ahead, [this](QDeadlineTimer deadline) { return runJobs(deadline); });
}

bool SearchMarks::runStep(const Job &job, QDeadlineTimer deadline)
{
    if (m_members[job.member].object) {
        // A copy: the step may enlist receivers, which moves the members.
        const std::function<bool(QDeadlineTimer)> step = m_members[job.member].work;
        if (!step(deadline))
            return false;
    }
    m_members[job.member].waiting = false;
    return true;
}

bool SearchMarks::runJobs(QDeadlineTimer deadline)
{
    // While a query's rows follow, they lay their plain text out themselves, nearest the screen first: laying
    // it out ahead as well would only add to each pass. This waits until they have caught up.
    if (m_queryActive && !m_rowRefreshes.isEmpty())
        return false;
    if (!m_jobsOrdered && !m_queryActive)
        orderJobs();
    m_jobsOrdered = true;
    return SliceScheduler::runSlice(deadline, [this] { return !m_jobs.empty(); }, [this, deadline] {
        const Job job = m_jobs.takeFirst();
        if (!runStep(job, deadline))
            m_jobs.putBackFirst(job);
        return true;
    });
}
