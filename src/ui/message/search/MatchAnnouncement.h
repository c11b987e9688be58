#pragma once

#include <QObject>
#include <QString>

class QWidget;
class SearchService;

// Tells screen readers where find went: after a search for a new query and at every step to another
// match, "3 of 12" and the line the match is on as the rendered text shows it, or "No matches". Text streaming into the conversation
// with the same query and the same current match says nothing. Said through the window of the host.
class MatchAnnouncement : public QObject {
    Q_OBJECT
public:
    MatchAnnouncement(SearchService &search, QWidget *host);

    // The words for the current match of search; empty while nothing is to be said.
    static QString describe(const SearchService &search);

private:
    void schedule();
    void announce();

    SearchService &m_search;
    QWidget *m_host;
    QString m_lastQuery;
    bool m_moved = false;
    bool m_scheduled = false;
};
