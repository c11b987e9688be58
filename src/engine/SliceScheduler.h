#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

// Runs the work that is done a slice per pass of the event loop (searching a long conversation, bringing the
// rows of a long list up to date, laying their text out ahead) from one timer, with one budget of time per
// pass shared in order of priority. Each piece of work on a timer of its own kept to its own slice, yet the
// slices of all that were due added up, within a pass or over the passes between two paints, to a stall a
// user feels. Every piece gets at least a short slice in every pass, so none of them stands still.
class SliceScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int passMs = 3;
    static constexpr int leastSliceMs = 1;

    // Lower runs first.
    enum Priority { Search = 0, Rows = 1, Ahead = 2 };

    // Does a slice of the work and returns true once it is all done; it stops at the deadline (after one
    // step at least).
    using Work = std::function<bool(QDeadlineTimer deadline)>;

    // The GUI thread's scheduler.
    static SliceScheduler &instance();

    // Runs work in the passes that follow, until it returns true or receiver goes. A receiver has one piece
    // of work at a time: a new one replaces the one waiting.
    void schedule(QObject *receiver, Priority priority, Work work);
    void cancel(const QObject *receiver);
    bool isScheduled(const QObject *receiver) const;

private:
    struct Entry {
        QPointer<QObject> receiver;
        const QObject *key = nullptr;
        Priority priority = Search;
        Work work;
        quint64 serial = 0;
    };

    SliceScheduler();
    void runPass();

    std::vector<Entry> m_entries; // a few: one per kind of work under way
    QTimer m_timer;
    quint64 m_serial = 0;
};
