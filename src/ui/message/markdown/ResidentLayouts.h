#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <list>
#include <unordered_map>

// The laid-out parts of rendered messages that stay built: those drawn or built most recently, up to a
// fixed number. A text run or code block drawn longer ago gives its layout and widgets up and keeps only
// what it needs to build them again (its text and its height), so a long conversation holds a few screens
// of layouts instead of one per block it ever showed; the Markdown view then lets the part go whole,
// keeping a record of its place and heights, and makes it again when it is drawn or measured at a new
// width. While an assistive technology listens, nothing is given up: it reads the parts
// off screen too. GUI thread only.
//
// Giving a code block's parts up costs milliseconds, and an answer streaming in makes new blocks in the
// same pass that draws them: the owners pushed over the cap are asked in the passes after, a slice of time
// per pass (SliceScheduler), not while the new ones are made.
class ResidentLayouts {
public:
    static constexpr int defaultCapacity = 64;

    static ResidentLayouts &shared();

    int capacity() const { return m_capacity; }
    // Test and benchmark seam: a small capacity reaches the letting-go quickly.
    // Fewer or more owners keep their layouts from now on (tests and benchmarks); those over the new
    // capacity are asked at once.
    void setCapacity(int capacity);

    // The owner was drawn or built just now. release gives its layout up once it is the least recently
    // used of more than capacity() owners, in a pass after this one; it returns false to keep it (in use:
    // focused, text selected). An owner touched again before its turn goes to the front and stays.
    void touch(const QObject *owner, std::function<bool()> release);
    // The owner holds no layout any more (it gave it up by itself, or it goes).
    void forget(const QObject *owner);
    int size() const { return int(m_order.size()); }
    bool holds(const QObject *owner) const { return m_index.count(owner) > 0; }
    // Test seam: owners over the capacity are still being asked.
    // True while owners over the capacity wait to be asked.
    bool isShrinking() const { return m_toAsk > 0; }

private:
    struct Entry {
        const QObject *owner;
        std::function<bool()> release;
    };
    // Asks the least recently used owners over the capacity to give their layouts up until the deadline
    // (one at least); true once none is left to ask.
    bool shrink(QDeadlineTimer deadline);

    std::list<Entry> m_order; // most recently used first
    std::unordered_map<const QObject *, std::list<Entry>::iterator> m_index;
    int m_capacity = defaultCapacity;
    // How many owners are still to be asked: each is asked once, and one that keeps its layout goes to
    // the front, so a round ends even when every owner is in use.
    qsizetype m_toAsk = 0;
    bool m_shrinking = false;
    QObject m_work; // what the scheduled asking is filed under
};
