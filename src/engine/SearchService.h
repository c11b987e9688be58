#pragma once

#include "engine/FoldedText.h"
#include "engine/Message.h"
#include "engine/SearchMatch.h"
#include "engine/SliceScheduler.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <optional>

// Find in the conversation: the query, the matches per message and the current match.
// Searching is case-insensitive; typing is debounced, message-list changes search at once. The folded
// text of a message is made only while a query is active and kept while its text does not change, so
// the conversation can grow and stream with the find bar closed at no cost here. The search that follows
// a pause in typing goes through the conversation a slice of time per pass of the event loop (a long
// conversation holds megabytes of text) and publishes its matches once it has read every message.
class SearchService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSearchVisible READ isSearchVisible WRITE setSearchVisible NOTIFY isSearchVisibleChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryUpdated)
    Q_PROPERTY(int currentMatchIndex READ currentMatchIndex NOTIFY currentMatchIndexChanged)
public:
    struct CurrentMatch {
        QUuid messageId;
        int rangeIndex = 0;
        bool operator==(const CurrentMatch &other) const = default;
    };
    // Size of the main window's frame, or nothing when there is no main window.
    using WindowSizeProvider = std::function<std::optional<QSizeF>()>;

    static constexpr int debounceMilliseconds = 250;
    static constexpr int scrollDelayMilliseconds = 50;
    // How long one pass of the event loop may spend on the search that follows a pause in typing: the
    // budget of a pass (SliceScheduler), which the search is given first.
    static constexpr int searchSliceMilliseconds = SliceScheduler::passMs;

    explicit SearchService(QObject *parent = nullptr);

    bool isSearchVisible() const { return m_isSearchVisible; }
    void setSearchVisible(bool visible);
    QString searchQuery() const { return m_searchQuery; }
    // The find bar writes the query, then calls searchQueryChanged().
    void setSearchQuery(const QString &query);
    const QList<SearchMatch> &searchMatches() const { return m_searchMatches; }
    int currentMatchIndex() const { return m_currentMatchIndex; }
    const QList<Message> &messages() const { return m_messages; }

    // Opens the find bar on a non-empty conversation and asks it to take the focus.
    void showSearch(const QList<Message> &messages);
    // Drops a pending search and empties the query and the matches; the bar stays as it is.
    void clearSearch();
    // Searches 250 ms after the last edit; an emptied query clears the matches at once.
    void searchQueryChanged();
    void performSearch();
    void nextMatch();
    void previousMatch();
    int totalMatchCount() const;
    std::optional<CurrentMatch> currentMatch() const;
    // (current, total) as the find bar shows them.
    QPair<int, int> matchPosition() const;
    void updateMessages(const QList<Message> &messages);

    // A search waits for the pause in typing or is under way.
    bool hasPendingSearch() const { return m_debounce.isActive() || m_run.has_value(); }
    // Test and benchmark seams: whether a search runs, and how many folded texts it keeps.
    // The pause is over and the search goes through the conversation.
    bool isSearching() const { return m_run.has_value(); }
    // Messages whose folded text is kept for searching.
    qsizetype foldedMessageCount() const { return m_lowercasedContentCache.size(); }
    void setMainWindowSizeProvider(WindowSizeProvider provider) { m_windowSize = std::move(provider); }

Q_SIGNALS:
    void isSearchVisibleChanged();
    void searchQueryUpdated();
    void searchMatchesChanged();
    void currentMatchIndexChanged();
    // Any of the four above.
    void stateChanged();

private:
    struct FoldedContent {
        QString content;
        FoldedText folded;
    };

    // One search through the conversation, read message by message.
    struct Run {
        QString needle;
        bool queryChanged = false;
        qsizetype next = 0;
        QList<SearchMatch> result;
        int total = 0;
        QHash<QUuid, FoldedContent> folded;
    };

    void rebuildContentCache();
    const FoldedText &foldedContent(const Message &message, QHash<QUuid, FoldedContent> &next);
    void startRun();
    // Reads on until the deadline (to the end for none); publishes the matches when done.
    bool continueRun(std::optional<QDeadlineTimer> deadline);
    void searchInSlices();
    void scrollToCurrentMatch();
    void setSearchMatches(const QList<SearchMatch> &matches);
    void setCurrentMatchIndex(int index);

    bool m_isSearchVisible = false;
    QString m_searchQuery;
    QList<SearchMatch> m_searchMatches;
    int m_currentMatchIndex = 0;
    QList<Message> m_messages;
    QString m_lastSearchQuery;
    QHash<QUuid, FoldedContent> m_lowercasedContentCache;
    QTimer m_debounce;
    std::optional<Run> m_run;
    WindowSizeProvider m_windowSize;
};
