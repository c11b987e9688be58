#include "ui/message/markdown/ResidentLayouts.h"

#include <QAccessible>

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
        m_order.splice(m_order.begin(), m_order, found->second);
        return;
    }
    m_order.push_front({owner, std::move(release)});
    m_index.emplace(owner, m_order.begin());
    shrink();
}

void ResidentLayouts::setCapacity(int capacity)
{
    m_capacity = capacity;
    shrink();
}

void ResidentLayouts::forget(const QObject *owner)
{
    const auto found = m_index.find(owner);
    if (found == m_index.end())
        return;
    m_order.erase(found->second);
    m_index.erase(found);
}

void ResidentLayouts::shrink()
{
    if (m_shrinking || QAccessible::isActive())
        return;
    m_shrinking = true;
    // Each owner is asked once: one still in use goes to the front and counts as used now.
    for (qsizetype asked = 0, over = qsizetype(m_order.size()) - m_capacity; asked < over; ++asked) {
        const auto last = std::prev(m_order.end());
        if (last == m_order.begin())
            break; // the owner used just now keeps its layout
        const Entry entry = *last;
        if (entry.release()) {
            // The release may have forgotten the owner already.
            forget(entry.owner);
        } else if (m_index.count(entry.owner)) {
            m_order.splice(m_order.begin(), m_order, m_index.at(entry.owner));
        }
    }
    m_shrinking = false;
}
