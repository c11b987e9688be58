#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/message/search/EnlistedObjects.h"
#include "ui/message/search/RowPlaces.h"

#include <functional>
#include <vector>

class QScrollArea;
class QScrollBar;

// Brings the rows of a long scrolling list up to date after a change that touches all of them (the rows of
// find, when a query starts or ends): a row on screen at once, the others a slice per event-loop turn (given
// out by SliceScheduler), nearest to the screen first, while the rows on screen keep their place. A row outside
// any scroll area is always brought up to date at once. The rows are enlisted once, and such a change costs
// each of them no more than its place (no signal to each row, no guard for each row waiting), with where the
// rows lie worked out once per group of rows. A row that has something to prepare before its refresh (its
// text to lay out) prepares it in steps within the slices, so that a slice keeps to its deadline.
//
// Once a row has been placed, the queue knows the group it sits in (the widget two levels above it, where
// rows sit in groups): a later change places the groups, not the rows. The rows of the groups on screen are
// placed at once and the others wait as a whole group, nearest first, and are placed when the group's turn
// comes: a change costs the rows on screen and a look at each group, however long the list (reading
// thousands of rows scattered in memory took milliseconds of the pass the user waits for). A row found in
// another group by then is placed on its own, and learned in its new group.
class RowRefreshQueue : public QObject {
    Q_OBJECT
public:
    // Set (true) on a widget that only groups rows of the list (or groups of them): the rows inside it are the rows.
    static constexpr const char *rowGroupProperty = "kivoRowGroup";
    // A slice ends once it has refreshed the rows of this many groups: rows that change height make the list
    // lay those groups out again (and move what lies below them) after the slice.
    static constexpr int groupsPerSlice = 2;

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
        qsizetype group = -1;  // its slot in m_groups, once learned (-1: placed on its own, in m_loose)
        quint64 doneAt = 0;     // the change its last refresh ran at
    };
    struct Group {
        QPointer<QWidget> widget;
        std::vector<qsizetype> members; // indices in m_members
        bool queued = false;            // waits in m_jobs as a whole
    };
    struct Job {
        qsizetype member = -1; // its view's index in m_members, or
        qsizetype group = -1;  // the slot of a group whose rows wait
        int distance = 0;      // screens from the visible part of its list when it was placed
        quint64 serial = 0;    // the order it came in, among jobs as far
    };

    // Places a row on its own (learning its group): refreshed now when on screen (or not shown), otherwise
    // queued with its distance unless it waits already.
    void placeRow(qsizetype member, RowPlaces &places);
    // Puts member in the group that holds it now, or among the rows placed on their own.
    void learnGroup(qsizetype member, const QWidget *group);
    void leaveGroup(qsizetype member);
    // Places the rows of a group (its turn came, or it is on screen).
    void placeGroup(qsizetype slot, RowPlaces &places);
    // Forgets every group learned (the members' indices changed).
    void forgetGroups();
    // Has the rows enlisted since learn their groups in the slices ahead (a slice of learnGroups each).
    void scheduleLearning();
    bool learnGroups(QDeadlineTimer deadline);
    // Watches area's scrolling while rows wait, for scrolled().
    void watchScrolling(QScrollArea *area);
    void scrolled();
    // Queues a job for a later slice.
    void enqueue(Job job);
    Job takeFront();
    QWidget *viewOf(const Job &job) const;
    // A step of the front job: its group placed, or its preparation until the deadline, then (once it is
    // ready) its refresh. False once the slice should end.
    bool step(QDeadlineTimer deadline);
    // Runs waiting refreshes until the deadline (one step at least).
    void run(QDeadlineTimer deadline);

    // A binary heap, nearest (then the first come) on top. A change queues a job for each of thousands of
    // rows or a hundred groups; the buffer is kept between changes.
    std::vector<Job> m_jobs;
    quint64 m_serial = 0;
    EnlistedObjects<Row> m_members;
    int m_compactions = 0;
    std::vector<Group> m_groups;
    QHash<const QWidget *, qsizetype> m_groupSlots;
    std::vector<qsizetype> m_loose; // members in no group learned
    std::vector<qsizetype> m_placing; // those being placed one by one at a change
    qsizetype m_learnFrom = 0;        // those in m_loose from here on were not looked at yet
    QObject m_learnKey;               // the learning's entry in the SliceScheduler
    std::vector<QPointer<QScrollBar>> m_watchedBars;
    quint64 m_change = 0;           // the changes told so far
    // The groups whose rows the slice running has refreshed.
    std::vector<qsizetype> m_sliceGroups;
};
