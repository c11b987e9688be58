#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

// Runs the work that is done a slice per pass of the event loop on the GUI thread (searching a long conversation,
// handling the lines of a streamed answer, making the segments of a long answer, bringing the rows of a long
// list up to date, handing out highlighted code, laying text out ahead, giving up layouts drawn long ago) from
// one timer, with one budget of time per pass shared in order of priority. Each piece of
// work on a timer of its own kept to its own slice, yet the slices of all that were due added up, within a pass
// or over the passes between two paints, to a stall a user feels.
//
// The least slice is given per priority, not per piece of work: in every pass each kind of work that waits
// runs for at least leastSliceMs (one step of one piece at least), so none of them stands still, while a pass
// stays bounded however many pieces of one kind wait (a long conversation put in at once gives every one of
// its answers some). Pieces of one kind take turns: one not done when its turn ends goes behind the others.
class SliceScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int passMs = 3;
    static constexpr int leastSliceMs = 1;

    // Lower runs first, in the order a user waits for the result:
    // - Search: the matches of what was just typed into find;
    // - Stream: the lines of an answer streaming in, which its text waits for;
    // - Segments: the parts of an answer not made yet, a blank below what is shown;
    // - Scrolling: the parts a screen ahead of a scroll, made before they come into sight;
    // - Rows: the marks of find on the rows that follow;
    // - Highlight: colours of code that already shows, plain meanwhile;
    // - Ahead: text laid out for rows not on screen yet;
    // - Release: layouts drawn long ago given up, memory that may wait (after any other work, the memory it
    //   freed is put in order for the allocations to come: see MemoryTrim::sortFreedMemory()).
    enum Priority { Search = 0, Stream, Segments, Scrolling, Rows, Highlight, Ahead, Release, PriorityCount };

    // Does a slice of the work and returns true once it is all done; it stops at the deadline (after one
    // step at least).
    using Work = std::function<bool(QDeadlineTimer deadline)>;

    // The GUI thread's scheduler.
    static SliceScheduler &instance();

    // Runs work in the passes that follow, until it returns true or receiver goes. A receiver has one piece
    // of work at a time: a new one replaces the one waiting and waits behind the others of its kind.
    void schedule(QObject *receiver, Priority priority, Work work);
    void cancel(const QObject *receiver);
    // False once the receiver is gone, even if another object takes its address.
    bool isScheduled(const QObject *receiver) const;
    // The deadline of the work running now, if any: what it sets off (through a signal) keeps to its slice.
    std::optional<QDeadlineTimer> runningDeadline() const { return m_running; }

    // The loop of a slice: runs step while pending() holds, until the deadline has passed, and once at least
    // while anything is pending (a slice moves its work on however late its turn comes). A step returns
    // false to end the slice early. True once nothing is pending.
    template<typename Pending, typename Step>
    static bool runSlice(QDeadlineTimer deadline, Pending &&pending, Step &&step)
    {
        for (bool first = true; pending() && (first || !deadline.hasExpired()); first = false) {
            if (!step())
                break;
        }
        return !pending();
    }

Q_SIGNALS:
    // A pass that did some of the work ended (not one that only put freed memory in order).
    void passFinished();

private:
    struct Entry {
        QPointer<QObject> receiver;
        Work work;
        quint64 serial = 0;
    };
    // A turn in a priority's queue; stale once its entry is cancelled or replaced (the serials differ).
    struct Turn {
        const QObject *key = nullptr;
        quint64 serial = 0;
    };

    SliceScheduler();
    void runPass();
    // No work is left: the passes stop.
    void stop();
    // True when work other than putting freed memory in order ran.
    bool runPriority(std::deque<Turn> &queue, QDeadlineTimer passEnd);

    std::unordered_map<const QObject *, Entry> m_entries;
    std::array<std::deque<Turn>, PriorityCount> m_queues;
    QTimer m_timer;
    quint64 m_serial = 0;
    std::optional<QDeadlineTimer> m_running;
    bool m_yieldNext = false; // a pass ran in the last turn: this one is left to the rest of the loop
    QObject m_sortKey;         // the entry of putting freed memory in order
    bool m_workedSinceSort = false; // work other than that ran since it was last scheduled
};
