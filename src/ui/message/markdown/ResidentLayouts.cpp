/*
 * Keeps owners in most-recently-used order, with a map from each owner to its list node. touch
 * moves or inserts an owner at the front and, once the list passes capacity, schedules shrink
 * under SliceScheduler's Release. shrink asks the back owner to release, forgetting it on success
 * or moving it to the front otherwise; m_toAsk bounds the round. setCapacity shrinks at once with
 * no deadline.
 */
#include "ui/message/markdown/ResidentLayouts.h"

#include "engine/SliceScheduler.h"

#include <QAccessible>

#include <algorithm>

ResidentLayouts &ResidentLayouts::shared()
{
    static ResidentLayouts set;
    return set;
}

void ResidentLayouts::touch(const QObject *owner, std::function<bool()> release)
{
    const auto found = m_index.find(owner);
    if (found != m_index.end()) {
        found->second->release = std::move(release);
        // splice relinks the node, so the iterator held in m_index stays valid.
        m_order.splice(m_order.begin(), m_order, found->second);
        return;
    }
    m_order.push_front({owner, std::move(release)});
    m_index.emplace(owner, m_order.begin());
    const qsizetype over = qsizetype(m_order.size()) - m_capacity;
    if (over <= 0)
        return;
    // max keeps a larger count already pending; 66 owners at capacity 64 asks at least 2.
    m_toAsk = std::max(m_toAsk, over);
    SliceScheduler &scheduler = SliceScheduler::instance();
    if (!scheduler.isScheduled(&m_work))
        scheduler.schedule(&m_work, SliceScheduler::Release, [this](QDeadlineTimer deadline) { return shrink(deadline); });
}

void ResidentLayouts::setCapacity(int capacity)
{
    m_capacity = capacity;
    m_toAsk = std::max<qsizetype>(0, qsizetype(m_order.size()) - m_capacity);
    shrink(QDeadlineTimer(QDeadlineTimer::Forever));
}

void ResidentLayouts::forget(const QObject *owner)
{
    const auto found = m_index.find(owner);
    if (found == m_index.end())
        return;
    m_order.erase(found->second);
    m_index.erase(found);
}

bool ResidentLayouts::shrink(QDeadlineTimer deadline)
{
    if (m_shrinking)
        return false; // a release asked for more: the round under way goes on with it
    // A zero count ends the round at once, keeping every layout.
    if (QAccessible::isActive())
        m_toAsk = 0;
    m_shrinking = true;
    // The owner used just now keeps its layout.
    const auto pending = [this] {
        return m_toAsk > 0 && qsizetype(m_order.size()) > m_capacity && std::next(m_order.begin()) != m_order.end();
    };
    const bool done = SliceScheduler::runSlice(deadline, pending, [this] {
        const auto last = std::prev(m_order.end());
        --m_toAsk;
        // Copied, because a release that forgets its owner erases this node.
        const Entry entry = *last;
        if (entry.release()) {
            // The release may have forgotten the owner already.
            forget(entry.owner);
        } else if (m_index.count(entry.owner)) {
            // A kept owner goes to the front, unless its release forgot it.
            m_order.splice(m_order.begin(), m_order, m_index.at(entry.owner));
        }
        return true;
    });
    m_shrinking = false;
    // However the round ended, nothing stays waiting to be asked.
    if (done)
        m_toAsk = 0;
    return done;
}
