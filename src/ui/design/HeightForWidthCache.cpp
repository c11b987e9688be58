#include "ui/design/HeightForWidthCache.h"

std::optional<int> HeightForWidthCache::find(int width) const
{
    for (Entry &entry : m_entries) {
        if (entry.width == width && width >= 0) {
            entry.use = ++m_clock;
            return entry.height;
        }
    }
    return std::nullopt;
}

void HeightForWidthCache::store(int width, int height)
{
    Entry *slot = &m_entries[0];
    for (Entry &entry : m_entries) {
        if (entry.width == width) {
            slot = &entry;
            break;
        }
        if (entry.use < slot->use)
            slot = &entry;
    }
    *slot = {width, height, ++m_clock};
}

void HeightForWidthCache::clear()
{
    m_entries.fill({});
}
