/*
 * Announces the current match of a SearchService through Announcer on the host widget. Both
 * signals lead into schedule, which posts a single queued call to announce. announce decides
 * whether anything is said, and describe builds the words.
 */
#include "ui/message/search/MatchAnnouncement.h"

#include "engine/SearchService.h"
#include "ui/design/Announcer.h"
#include "ui/message/search/SpokenMarkdownLine.h"

#include <QWidget>

MatchAnnouncement::MatchAnnouncement(SearchService &search, QWidget *host)
    : QObject(host)
    , m_search(search)
    , m_host(host)
{
    connect(&search, &SearchService::currentMatchIndexChanged, this, [this] {
        // Set before scheduling, so the queued announce speaks even when the query is unchanged.
        m_moved = true;
        schedule();
    });
    connect(&search, &SearchService::searchMatchesChanged, this, &MatchAnnouncement::schedule);
}

void MatchAnnouncement::schedule()
{
    // The matches and the current one change together: said once both are in.
    if (std::exchange(m_scheduled, true))
        return;
    QMetaObject::invokeMethod(this, &MatchAnnouncement::announce, Qt::QueuedConnection);
}

QString MatchAnnouncement::describe(const SearchService &search)
{
    const auto [current, total] = search.matchPosition();
    if (total == 0)
        return QStringLiteral("No matches");
    // For example, current 3 and total 12 give "3 of 12". The line is added only when the message,
    // its match entry and the range are all found and the location lies within the text.
    QString words = QStringLiteral("%1 of %2").arg(current).arg(total);
    const std::optional<SearchService::CurrentMatch> match = search.currentMatch();
    if (!match)
        return words;
    const QList<Message> &messages = search.messages();
    const auto message = std::find_if(messages.cbegin(), messages.cend(),
                                      [&](const Message &m) { return m.id == match->messageId; });
    const QList<SearchMatch> &matches = search.searchMatches();
    const auto entry = std::find_if(matches.cbegin(), matches.cend(),
                                    [&](const SearchMatch &m) { return m.messageId == match->messageId; });
    if (message == messages.cend() || entry == matches.cend() || match->rangeIndex >= entry->ranges.size())
        return words;
    const qsizetype location = entry->ranges.at(match->rangeIndex).location;
    if (location < 0 || location > message->content.size())
        return words;
    const QString line = SpokenMarkdownLine::around(message->content, location);
    return line.isEmpty() ? words : words + QStringLiteral(": ") + line;
}

void MatchAnnouncement::announce()
{
    m_scheduled = false;
    const QString query = m_search.searchQuery();
    // Forgetting the last query here means the same query, typed again later, is announced.
    if (!m_search.isSearchVisible() || query.isEmpty()) {
        m_lastQuery.clear();
        m_moved = false;
        return;
    }
    // While a search waits or runs, its result is told when it lands.
    if (m_search.hasPendingSearch() || (query == m_lastQuery && !m_moved))
        return;
    m_lastQuery = query;
    m_moved = false;
    Announcer::announce(m_host, describe(m_search));
}
