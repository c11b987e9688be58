#pragma once

#include "engine/SearchService.h"
#include "engine/TextRange.h"
#include "ui/message/search/EnlistedObjects.h"
#include "ui/message/search/FlatQueue.h"
#include "ui/message/search/RowRefreshQueue.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

// Find in chat as the message rows see it, one per SearchService (its child). Every row hears when a
// query starts or ends; a row hears about its marks only when they change, so stepping through the
// matches touches two rows, not the whole conversation. While the find bar is open, the rows' plain
// text is laid out ahead of the first keystroke, a slice per event-loop turn.
class SearchMarks : public QObject {
    Q_OBJECT
public:
    struct Marks {
        QList<TextRange> ranges;
        bool isCurrentMatch = false;
        std::optional<TextRange> currentRange;
        bool operator==(const Marks &other) const = default;
    };

    // How long the pass that receives new matches may spend telling rows their marks (no longer than what is
    // left of the slice it hears them in); the rest are told in the passes that follow.
    static constexpr int notifySliceMs = 3;

    static SearchMarks &of(SearchService &service);

    SearchService &service() const { return m_service; }
    bool isSearchVisible() const { return m_service.isSearchVisible(); }
    // A query is typed: rows show their plain text (the rows enlisted in rowRefreshes() are brought up to
    // date before queryActiveChanged).
    bool isQueryActive() const { return m_queryActive; }
    QString query() const { return m_service.searchQuery(); }
    // The marks of one message; none while no query is typed.
    Marks marksFor(const QUuid &messageId) const;

    // Calls onChange whenever the marks of messageId change, as long as receiver lives.
    void watch(const QUuid &messageId, QObject *receiver, std::function<void()> onChange);
    // Enlists receiver's step, as long as receiver lives: whenever the find bar opens (and now, if it is open)
    // the step runs on later event-loop turns until it returns true; it is given the deadline of the pass's
    // slice (and does one piece of work at least). Opening the bar queues the steps enlisted without a call to
    // each receiver (a long conversation has thousands). A receiver enlists once.
    void enlistAhead(QObject *receiver, std::function<bool(QDeadlineTimer deadline)> step);
    // Test and benchmark seams: marks still being prepared or told to rows.
    bool hasPendingPreparation() const { return !m_jobs.empty(); }
    // Rows whose marks changed with the last matches and that are told on later turns.
    bool hasUntoldMarks() const { return !m_notes.empty(); }
    // Where rows bring their presentation up to date when a query starts or ends: the rows on screen
    // at once, the others on later turns.
    RowRefreshQueue &rowRefreshes() { return m_rowRefreshes; }

Q_SIGNALS:
    void queryActiveChanged(bool active);
    void searchVisibleChanged(bool visible);

private:
    struct Watcher {
        QPointer<QObject> receiver;
        std::function<void()> onChange;
    };
    struct Job {
        qsizetype member = 0; // its index in m_members
        int distance = 0;     // screens from the visible part of its list when the queue was put in order
    };

    explicit SearchMarks(SearchService &service);
    void queryUpdated();
    void matchesChanged();
    void currentChanged();
    void notify(const QUuid &messageId);
    bool runJobs(QDeadlineTimer deadline);
    // Loads the monospaced font of find's plain text and keeps it, once.
    void loadTextFont();
    void queueMembers();
    void queueMember(qsizetype index);
    // Runs a step of job until the deadline; true once it is done (or its receiver is gone).
    bool runStep(const Job &job, QDeadlineTimer deadline);
    void orderJobs();
    // Tells rows whose marks changed until the deadline (one at least); true once all were told.
    bool deliverNotes(QDeadlineTimer deadline);

    SearchService &m_service;
    bool m_queryActive = false;
    QHash<QUuid, QList<TextRange>> m_ranges;
    std::optional<SearchService::CurrentMatch> m_current;
    QHash<QUuid, QList<Watcher>> m_watchers;
    FlatQueue<Job> m_jobs;
    EnlistedObjects<std::function<bool(QDeadlineTimer deadline)>> m_members;
    bool m_jobsOrdered = true;      // no job arrived since m_jobs was put in order (nearest the screen first) or
                                    // found to need none (a query was typed)
    RowRefreshQueue m_rowRefreshes;
    FlatQueue<QUuid> m_notes; // rows whose marks changed and that were not told yet
    QObject m_notesKey;        // the telling's entry in the SliceScheduler
    QObject m_fontKey;         // the entry of loading the monospaced font in the SliceScheduler
    std::optional<QFontMetricsF> m_textFont; // keeps the monospaced font loaded once it was
};
