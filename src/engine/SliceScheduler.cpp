#include "engine/SliceScheduler.h"

#include "platform/MemoryTrim.h"

#include <QCoreApplication>

#include <memory>

namespace {
// The most passes given to putting freed memory in order once the work is done.
constexpr int sortPassesAtMost = 100;
} // namespace

SliceScheduler &SliceScheduler::instance()
{
    // Goes with the application; a later application gets a new one.
    static QPointer<SliceScheduler> scheduler;
    if (!scheduler)
        scheduler = new SliceScheduler;
    return *scheduler;
}

SliceScheduler::SliceScheduler()
    : QObject(QCoreApplication::instance())
{
    m_timer.setParent(this); // named after its owner where passes are recorded
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SliceScheduler::runPass);
}

void SliceScheduler::schedule(QObject *receiver, Priority priority, Work work)
{
    Q_ASSERT(priority >= 0 && priority < PriorityCount);
    Entry &entry = m_entries[receiver];
    entry = {receiver, std::move(work), ++m_serial};
    // The turn of the work replaced, if any, goes stale where it stands.
    m_queues[priority].push_back({receiver, entry.serial});
    if (!m_timer.isActive())
        m_timer.start();
}

void SliceScheduler::cancel(const QObject *receiver)
{
    m_entries.erase(receiver);
    if (m_entries.empty())
        stop();
}

bool SliceScheduler::isScheduled(const QObject *receiver) const
{
    const auto found = m_entries.find(receiver);
    return found != m_entries.end() && found->second.receiver;
}

void SliceScheduler::runPass()
{
    // The passes' timer is due again at once, so it comes before any other timer in the loop's next turn: a
    // pass, a paint and the next pass would follow one another with no turn between, and a timer due meanwhile
    // (an animation's step) would wait for all three. So the turn after a pass is left to the rest of the
    // loop, and the next pass runs in the turn after that (a turn with nothing else to do costs next to nothing).
    if (m_yieldNext) {
        m_yieldNext = false;
        return;
    }
    const QDeadlineTimer passEnd(passMs, Qt::PreciseTimer);
    bool worked = false;
    for (std::deque<Turn> &queue : m_queues)
        worked = runPriority(queue, passEnd) || worked;
    // What this pass freed is put in order now, while it is a pass's worth: left to pile up, it is sorted by
    // whichever request comes next, ten thousand blocks at a time.
    if (worked) {
        m_workedSinceSort = true;
        MemoryTrim::sortFreedMemory(QDeadlineTimer(0));
        Q_EMIT passFinished();
    }
    // Work done in slices (a long conversation laid out, layouts given up) frees much of what it allocated;
    // once it is all done, that memory is put in order in passes of its own, before the user's next action
    // allocates and would wait for it.
    if (m_workedSinceSort && m_entries.size() == (isScheduled(&m_sortKey) ? 1 : 0)) {
        m_workedSinceSort = false;
        // A few passes do it after a long conversation; the bound keeps a heap in many small pieces, where
        // every request is slow, from having it go on for ever.
        auto passesLeft = std::make_shared<int>(sortPassesAtMost);
        schedule(&m_sortKey, Release, [passesLeft](QDeadlineTimer deadline) {
            return MemoryTrim::sortFreedMemory(deadline) || --*passesLeft == 0;
        });
    }
    m_yieldNext = true;
    if (m_entries.empty())
        stop();
}

void SliceScheduler::stop()
{
    m_timer.stop();
    for (std::deque<Turn> &queue : m_queues)
        queue.clear();
    m_yieldNext = false; // the first pass of new work runs at its first turn
}

bool SliceScheduler::runPriority(std::deque<Turn> &queue, QDeadlineTimer passEnd)
{
    // The turns waiting when this priority's turn comes run once at most in this pass, in order, until the
    // priority's time is spent; whatever work they schedule waits for the next pass.
    qsizetype turns = qsizetype(queue.size());
    QDeadlineTimer end;
    bool ran = false;
    bool worked = false;
    for (; turns > 0 && !queue.empty(); --turns) {
        const Turn turn = queue.front();
        auto found = m_entries.find(turn.key);
        if (found == m_entries.end() || found->second.serial != turn.serial) {
            queue.pop_front();
            continue;
        }
        if (!found->second.receiver) {
            m_entries.erase(found);
            queue.pop_front();
            continue;
        }
        if (!ran) {
            // The priority's least slice, given once the pass's budget is spent; the pass's end otherwise.
            const QDeadlineTimer least(leastSliceMs, Qt::PreciseTimer);
            end = least.deadlineNSecs() > passEnd.deadlineNSecs() ? least : passEnd;
            ran = true;
        } else if (end.hasExpired()) {
            return worked;
        }
        queue.pop_front();
        worked = worked || turn.key != &m_sortKey;
        const Work work = found->second.work; // the entry may be replaced or cancelled while it runs
        m_running = end;
        const bool done = work(end);
        m_running.reset();
        found = m_entries.find(turn.key);
        if (found == m_entries.end() || found->second.serial != turn.serial)
            continue;
        if (done)
            m_entries.erase(found);
        else
            queue.push_back(turn); // behind the others of its kind
    }
    return worked;
}
