#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QWidget>

#include "ui/message/search/EnlistedObjects.h"
#include "ui/message/search/FlatQueue.h"
#include "ui/message/search/RowPlaces.h"

#include <functional>

class QScrollArea;

// Brings the rows of a long scrolling list up to date after a change that touches all of them (the rows of
// find, when a query starts or ends): a row on screen at once, the others a slice per event-loop turn (given
// out by SliceScheduler), nearest to the screen first, while the rows on screen keep their place. A row outside
// any scroll area is always brought up to date at once. The rows are enlisted once, and such a change costs
// each of them no more than its place (no signal to each row, no guard for each row waiting), with where the
// rows lie worked out once per group of rows. The rows waiting are put in order once, by how far they were
// when they arrived; a slice then costs its own refreshes, however long the list. A row that has something
// to prepare before its refresh (its text to lay out) prepares it in steps within the slices, so that a
// slice keeps to its deadline.
class RowRefreshQueue : public QObject {
    Q_OBJECT
public:
    // Set (true) on a widget that only groups rows of the list (or groups of them): the rows inside it are the rows.
    static constexpr const char *rowGroupProperty = "kivoRowGroup";

    // Prepares a row's refresh until the deadline (a step at least); true once its refresh is ready to run.
    using Prepare = std::function<bool(QDeadlineTimer deadline)>;

    explicit RowRefreshQueue(QObject *parent = nullptr);

    bool isEmpty() const { return m_jobs.empty(); }
    // Enlists view for refreshAll(): its refresh runs, now or later, at every such change while it lives. A
    // view waiting runs prepare (if given) in the slices before its refresh until it says it is ready.
    void enlist(QWidget *view, std::function<void()> refresh, Prepare prepare = {});
    // Runs the refresh of every view enlisted, now or later; one already waiting keeps its place.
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
    struct Row {
        std::function<void()> refresh;
        Prepare prepare;
    };
    struct Job {
        qsizetype member = -1; // its view's index in m_members
        int distance = 0;      // screens from the visible part of its list when it arrived
    };
    // Queues a job for a later slice, the queue to be put in order again.
    void enqueue(Job job);
    QWidget *viewOf(const Job &job) const;
    // A step of the front job: its preparation until the deadline, then (once it is ready) its refresh.
    void step(QDeadlineTimer deadline);
    // Runs waiting refreshes until the deadline (one step at least).
    void run(QDeadlineTimer deadline);

    // A change queues a job for each of thousands of rows.
    FlatQueue<Job> m_jobs;
    EnlistedObjects<Row> m_members;
    // The waiting jobs are nearest first (none arrived since they were put in order).
    bool m_ordered = true;
};
