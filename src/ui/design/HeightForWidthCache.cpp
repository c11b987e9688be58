/*
 * Keeps four width and height pairs, each stamped with a rising clock value when found or stored,
 * so store can overwrite the oldest.
 */
#include "ui/design/HeightForWidthCache.h"

std::optional<int> HeightForWidthCache::find(int width) const
{
    for (Entry &entry : m_entries) {
        // A negative width never matches, so empty entries, whose width is -1, are never found.
        if (entry.width == width && width >= 0) {
            entry.use = ++m_clock;
            return entry.height;
        }
    }
    return std::nullopt;
}

int HeightForWidthCache::value(int width, const std::function<int(int)> &measure)
{
    if (const std::optional<int> known = find(width))
        return *known;
    const int height = measure(width);
    store(width, height);
    return height;
}

void HeightForWidthCache::store(int width, int height)
{
    Entry *slot = &m_entries[0];
    for (Entry &entry : m_entries) {
        if (entry.width == width) {
            slot = &entry;
            break;
        }
        // With no matching width, the lowest stamp loses; an empty entry has 0.
        if (entry.use < slot->use)
            slot = &entry;
    }
    *slot = {width, height, ++m_clock};
}

void HeightForWidthCache::clear()
{
    m_entries.fill({});
}
