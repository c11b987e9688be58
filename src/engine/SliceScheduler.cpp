#include "engine/SliceScheduler.h"

#include <QCoreApplication>

#include <algorithm>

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
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SliceScheduler::runPass);
}

void SliceScheduler::schedule(QObject *receiver, Priority priority, Work work)
{
    cancel(receiver);
    m_entries.push_back({receiver, receiver, priority, std::move(work), ++m_serial});
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) { return a.priority < b.priority; });
    if (!m_timer.isActive())
        m_timer.start();
}

void SliceScheduler::cancel(const QObject *receiver)
{
    std::erase_if(m_entries, [receiver](const Entry &entry) { return entry.key == receiver; });
    if (m_entries.empty())
        m_timer.stop();
}

bool SliceScheduler::isScheduled(const QObject *receiver) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [receiver](const Entry &entry) { return entry.key == receiver; });
}

void SliceScheduler::runPass()
{
    const QDeadlineTimer passEnd(passMs, Qt::PreciseTimer);
    // Work may schedule or cancel work while it runs: each entry is found again by its serial number.
    std::vector<quint64> serials;
    serials.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        serials.push_back(entry.serial);
    for (const quint64 serial : serials) {
        auto found = std::find_if(m_entries.begin(), m_entries.end(), [serial](const Entry &e) { return e.serial == serial; });
        if (found == m_entries.end())
            continue;
        if (!found->receiver) {
            m_entries.erase(found);
            continue;
        }
        const QDeadlineTimer least(leastSliceMs, Qt::PreciseTimer);
        const QDeadlineTimer deadline = least.deadlineNSecs() > passEnd.deadlineNSecs() ? least : passEnd;
        const Work work = found->work; // the entry may be replaced while it runs
        const bool done = work(deadline);
        found = std::find_if(m_entries.begin(), m_entries.end(), [serial](const Entry &e) { return e.serial == serial; });
        if (done && found != m_entries.end())
            m_entries.erase(found);
    }
    if (m_entries.empty())
        m_timer.stop();
}
