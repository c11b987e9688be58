#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/message/search/EnlistedObjects.h"
#include "ui/message/search/RowPlaces.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

// Brings the rows of a long scrolling list up to date after a change that touches all of them: a row
// on screen at once, the others a slice per event-loop turn (given out by SliceScheduler), nearest to
// the screen first, while the rows on screen keep their place. A row outside any scroll area is always
// brought up to date at once. The rows waiting are put in order once, by how far they were when they
// arrived; a slice then costs its own refreshes, however long the list. A change that reaches every row
// at once is told as a batch, so that where the rows lie is worked out once per group of rows; rows that
// every such change reaches (the rows of find, when a query starts or ends) are enlisted once, and such a
// change costs each of them no more than its place (no signal to each row, no guard for each row waiting).
class RowRefreshQueue : public QObject {
    Q_OBJECT
public:
    // Set (true) on a widget that only groups rows of the list (or groups of them): the rows inside it are the rows.
    static constexpr const char *rowGroupProperty = "kivoRowGroup";

    explicit RowRefreshQueue(QObject *parent = nullptr);

    // Runs refresh for view, now or later; a view already waiting keeps its place in the queue.
    void refresh(QWidget *view, std::function<void()> refresh);
    bool isEmpty() const { return m_jobs.empty(); }
    // The calls to refresh() between these come from one change that reaches many rows at once (a query
    // typed or emptied): nothing moves meanwhile, so the rows of one group share the group's place.
    void beginBatch();
    void endBatch();
    // Enlists view for refreshAll(): its refresh runs, now or later, at every such change while it lives.
    void enlist(QWidget *view, std::function<void()> refresh);
    // Runs the refresh of every view enlisted, now or later (as one batch); one already waiting keeps its place.
    void refreshAll();
    // Runs every waiting refresh now.
    void flush();

    // The scroll area whose content holds view, or null.
    static QScrollArea *scrollAreaOf(const QWidget *view);
    // How far view is from the visible part of area, in screens (0: on screen).
    static int screensAway(const QWidget *view, const QScrollArea *area);
    // The same for a view top points below the top of a viewport height points high.
    static int screensAway(int top, int height, int viewportHeight);

private:
    struct Job {
        QPointer<QWidget> view;
        const QWidget *key = nullptr;
        std::function<void()> refresh;
        int distance = 0;
        qsizetype member = -1; // a job of an enlisted view: its index in m_members (view and refresh unused)
    };
    // Queues a job for a later slice, the queue to be put in order again.
    void enqueue(Job job);
    bool isAlive(const Job &job) const;
    void runJob(Job &job);
    // Runs waiting refreshes until the deadline (one at least).
    void run(QDeadlineTimer deadline);

    std::deque<Job> m_jobs;
    EnlistedObjects<std::function<void()>> m_members;
    QHash<const QWidget *, bool> m_waiting;
    // The waiting jobs are nearest first (none arrived since they were put in order).
    bool m_ordered = true;
    // While a batch runs (nested batches share it).
    std::optional<RowPlaces> m_batchPlaces;
    int m_batchDepth = 0;
};
