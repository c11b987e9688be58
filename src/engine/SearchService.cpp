/*
 * Finds a query in a conversation's messages and steps through the matches. Typing restarts a
 * debounce timer; when it fires, the search runs in slices on SliceScheduler, stopping at each
 * pass's deadline, while an empty query or a message update is searched at once. Each run
 * lower-cases message text, reusing the folding from the last run where the content is unchanged,
 * and the finished run replaces the cache and publishes its matches. One flat current index spans
 * all ranges of all messages; stepping wraps and posts a scroll notification sized from the
 * window.
 */
#include "engine/SearchService.h"

#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchMatchScrollInfo.h"


#include <algorithm>

namespace {

bool sameQuery(const QString &a, const QString &b)
{
    // Canonically equivalent queries are the same query.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

void postScroll(QObject *context, const SearchMatchScrollInfo &info, bool delayed)
{
    // info is captured by value, so a delayed post sends the values as they were when it was
    // scheduled.
    const auto post = [info] {
        NotificationCenter::defaultCenter().post(NotificationName::scrollToSearchMatch, QVariant::fromValue(info));
    };
    if (delayed)
        QTimer::singleShot(SearchService::scrollDelayMilliseconds, context, post);
    else
        post();
}

SearchMatchScrollInfo fallbackInfo(const QUuid &messageId, TextRange range, const QString &content)
{
    // Fixed 600 by 400 sizes and the fallback flag, for when exact positioning cannot be worked
    // out.
    return {messageId, range, content, 600, 400, true};
}

}

SearchService::SearchService(QObject *parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMilliseconds);
    connect(&m_debounce, &QTimer::timeout, this, &SearchService::searchInSlices);
    // Each of the four change signals also emits stateChanged, so a view can follow a single
    // signal.
    for (auto signal : {&SearchService::isSearchVisibleChanged, &SearchService::searchQueryUpdated,
                        &SearchService::searchMatchesChanged, &SearchService::currentMatchIndexChanged})
        connect(this, signal, this, &SearchService::stateChanged);
}

void SearchService::setSearchVisible(bool visible)
{
    if (m_isSearchVisible == visible)
        return;
    m_isSearchVisible = visible;
    // Hiding drops the folded cache and any run in progress and cancels its slices, so the next
    // search folds the text afresh.
    if (!visible) {
        m_lowercasedContentCache.clear();
        m_run.reset();
        SliceScheduler::instance().cancel(this);
    }
    Q_EMIT isSearchVisibleChanged();
}

void SearchService::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryUpdated();
}

void SearchService::setSearchMatches(const QList<SearchMatch> &matches)
{
    m_searchMatches = matches;
    Q_EMIT searchMatchesChanged();
}

void SearchService::setCurrentMatchIndex(int index)
{
    m_currentMatchIndex = index;
    Q_EMIT currentMatchIndexChanged();
}

void SearchService::showSearch(const QList<Message> &messages)
{
    // An empty conversation does not open the search bar.
    if (messages.isEmpty())
        return;
    m_messages = messages;
    rebuildContentCache();
    setSearchVisible(true);
    NotificationCenter::defaultCenter().post(NotificationName::focusSearchInput);
}

void SearchService::clearSearch()
{
    // The timer and the run are stopped before the query is cleared, so no pending search fires
    // for the old text.
    m_debounce.stop();
    m_run.reset();
    SliceScheduler::instance().cancel(this);
    setSearchQuery(QString());
    setSearchMatches({});
    setCurrentMatchIndex(0);
    m_lastSearchQuery.clear();
}

void SearchService::searchQueryChanged()
{
    m_debounce.stop();
    // Every change restarts the wait; an emptied query skips it and clears the results at once.
    if (!m_searchQuery.isEmpty())
        m_debounce.start();
    else
        performSearch();
}

void SearchService::rebuildContentCache()
{
    // Folding waits for a search; only entries of messages that are gone are dropped here.
    if (m_lowercasedContentCache.isEmpty())
        return;
    // With search hidden the cache is not needed, so it is emptied rather than pruned.
    if (!m_isSearchVisible)
        return m_lowercasedContentCache.clear();
    // Keeps only entries whose message is still listed; their folded text is carried over
    // unchanged.
    QHash<QUuid, FoldedContent> kept;
    for (const Message &message : std::as_const(m_messages)) {
        const auto entry = m_lowercasedContentCache.constFind(message.id);
        if (entry != m_lowercasedContentCache.cend())
            kept.insert(message.id, *entry);
    }
    m_lowercasedContentCache = std::move(kept);
}

const FoldedText &SearchService::foldedContent(const Message &message, QHash<QUuid, FoldedContent> &next)
{
    const auto cached = m_lowercasedContentCache.constFind(message.id);
    if (cached != m_lowercasedContentCache.cend()) {
        const QString &content = cached->content;
        // Unchanged text is nearly always the very same string.
        const bool same = (content.constData() == message.content.constData() && content.size() == message.content.size())
                          || content == message.content;
        if (same)
            return next.insert(message.id, *cached).value().folded;
    }
    // New or changed text is lower-cased again and stored with its content, in next rather than in
    // the cache, which the finished run replaces.
    return next.insert(message.id, {message.content, FoldedText(message.content.toLower())}).value().folded;
}

void SearchService::performSearch()
{
    // Any sliced run is cancelled first, since this path finishes within the call.
    SliceScheduler::instance().cancel(this);
    if (m_searchQuery.isEmpty()) {
        m_run.reset();
        setSearchMatches({});
        setCurrentMatchIndex(0);
        m_lastSearchQuery.clear();
        return;
    }
    startRun();
    // No deadline: the whole list is searched in this call.
    continueRun(std::nullopt);
}

void SearchService::searchInSlices()
{
    if (m_searchQuery.isEmpty())
        return performSearch();
    startRun();
    // A slice per pass, from the next pass on, first of the work done in slices.
    SliceScheduler::instance().schedule(this, SliceScheduler::Search, [this](QDeadlineTimer deadline) {
        // True ends the task; a run already reset by hiding or clearing also counts as done.
        return !m_run || continueRun(deadline);
    });
}

void SearchService::startRun()
{
    // Compared before m_lastSearchQuery is overwritten, so a rerun for changed messages with the
    // same query keeps the current index and the view.
    const bool queryChanged = !sameQuery(m_searchQuery, m_lastSearchQuery);
    m_lastSearchQuery = m_searchQuery;
    m_run.emplace();
    m_run->needle = FoldedText::foldQuery(m_searchQuery);
    m_run->queryChanged = queryChanged;
    m_run->folded.reserve(m_messages.size());
}

bool SearchService::continueRun(std::optional<QDeadlineTimer> deadline)
{
    Run &run = *m_run;
    const qsizetype first = run.next;
    while (run.next < m_messages.size()) {
        // The check skips the first message of each call, so each slice makes progress even when
        // its deadline has already passed.
        if (deadline && run.next > first && deadline->hasExpired())
            return false;
        // next is advanced as it is read, so a later slice resumes at the message after the last
        // one searched.
        const Message &message = m_messages.at(run.next++);
        const QList<TextRange> ranges = foldedContent(message, run.folded).find(run.needle);
        if (!ranges.isEmpty()) {
            run.result.append({message.id, ranges});
            run.total += int(ranges.size());
        }
    }
    // The run is moved out and reset before anything is published, so a search started from one of
    // the signals below is not wiped by a reset afterwards.
    Run done = std::move(run);
    m_run.reset();
    // The cache becomes exactly the entries this run folded, so messages gone from the list drop
    // out of it.
    m_lowercasedContentCache = std::move(done.folded);
    setSearchMatches(done.result);
    // E.g. with 5 matches after an edit, an index of 6 becomes 0 while an index of 3 stays.
    if (done.total == 0 || done.queryChanged || m_currentMatchIndex >= done.total)
        setCurrentMatchIndex(0);
    // A new query brings its first match into view, as stepping does; new text in the conversation
    // searched again leaves the view where it is.
    if (done.queryChanged && done.total > 0)
        scrollToCurrentMatch();
    return true;
}

void SearchService::nextMatch()
{
    const int total = totalMatchCount();
    if (total <= 0)
        return;
    // Wraps around: with 4 matches, index 3 goes to 0.
    setCurrentMatchIndex((m_currentMatchIndex + 1) % total);
    scrollToCurrentMatch();
}

void SearchService::previousMatch()
{
    const int total = totalMatchCount();
    if (total < 1)
        return;
    // Index 0 wraps to the last match, e.g. 3 with 4 matches.
    setCurrentMatchIndex((m_currentMatchIndex == 0 ? total : m_currentMatchIndex) - 1);
    scrollToCurrentMatch();
}

int SearchService::totalMatchCount() const
{
    int total = 0;
    for (const SearchMatch &match : m_searchMatches)
        total += int(match.ranges.size());
    return total;
}

std::optional<SearchService::CurrentMatch> SearchService::currentMatch() const
{
    if (totalMatchCount() < 1 || m_currentMatchIndex < 0 || m_currentMatchIndex >= totalMatchCount())
        return std::nullopt;
    // Walks the messages adding up their range counts: with counts 2 and 3, index 3 falls in the
    // second message as its range 1.
    int offset = 0;
    for (const SearchMatch &match : m_searchMatches) {
        const int count = int(match.ranges.size());
        if (m_currentMatchIndex < offset + count)
            return CurrentMatch{match.messageId, m_currentMatchIndex - offset};
        offset += count;
    }
    return std::nullopt;
}

QPair<int, int> SearchService::matchPosition() const
{
    // Shown 1-based; with no matches it reads 0 of 0.
    return {m_searchMatches.isEmpty() ? 0 : m_currentMatchIndex + 1, totalMatchCount()};
}

void SearchService::updateMessages(const QList<Message> &messages)
{
    m_messages = messages;
    // A visible search with a query is run again at once over the new list; otherwise only stale
    // cache entries are dropped.
    if (m_isSearchVisible && !m_searchQuery.isEmpty())
        performSearch();
    else
        rebuildContentCache();
}

void SearchService::scrollToCurrentMatch()
{
    const std::optional<CurrentMatch> match = currentMatch();
    if (!match)
        return;
    const auto message = std::find_if(m_messages.cbegin(), m_messages.cend(),
                                      [&](const Message &m) { return m.id == match->messageId; });
    const auto entry = std::find_if(m_searchMatches.cbegin(), m_searchMatches.cend(),
                                    [&](const SearchMatch &m) { return m.messageId == match->messageId; });
    // A match whose message or range cannot be found still posts at once, as a fallback with no
    // range or content.
    if (message == m_messages.cend() || entry == m_searchMatches.cend() || match->rangeIndex < 0
        || match->rangeIndex >= entry->ranges.size()) {
        postScroll(this, fallbackInfo(match->messageId, {}, {}), false);
        return;
    }
    const TextRange range = entry->ranges.at(match->rangeIndex);
    // A range lying outside the current content also falls back, but with the content.
    if (range.location < 0 || range.end() > message->content.size()) {
        postScroll(this, fallbackInfo(match->messageId, {}, message->content), false);
        return;
    }
    // Without a window-size callback, or when it gives no size, 1000 by 700 is assumed.
    const std::optional<QSizeF> window = m_windowSize ? m_windowSize() : std::nullopt;
    const QSizeF size = window.value_or(QSizeF(1000, 700));
    if (size.width() <= 0 || size.height() <= 0) {
        postScroll(this, fallbackInfo(match->messageId, range, message->content), false);
        return;
    }
    // Width is 80% of the window but at most 250 less than it, and at least 400: 1000 wide gives
    // min(800, 750) = 750. Height works alike: 700 high gives min(490, 350) = 350.
    const double width = std::max(400.0, std::min(size.width() * 0.8, size.width() - 250));
    const double height = std::max(300.0, std::min(size.height() * 0.7, size.height() - 350));
    // Only this exact case waits scrollDelayMilliseconds before posting; every fallback posts at
    // once.
    postScroll(this, {match->messageId, range, message->content, width, height, false}, true);
}
