#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

// A first-in, first-out queue in one buffer that is kept once the queue runs dry. Find queues an entry for
// each of thousands of rows at once: a queue in blocks (std::deque) allocates one block per few dozen of
// them, and right after a long conversation was rendered each of those allocations waits while the allocator
// sorts through the memory the render gave back. Here such a change costs at most a few allocations.
template<typename T>
class FlatQueue {
public:
    bool empty() const { return m_head == m_items.size(); }
    std::size_t size() const { return m_items.size() - m_head; }

    // The waiting entries, first to last (for putting them in order).
    auto begin() { return m_items.begin() + std::ptrdiff_t(m_head); }
    auto end() { return m_items.end(); }

    const T &front() const { return m_items[m_head]; }

    // Room for count more entries, made at once.
    void reserveMore(std::size_t count)
    {
        compact();
        m_items.reserve(m_items.size() + count);
    }

    void push_back(T item)
    {
        if (m_head > 0 && m_items.size() == m_items.capacity())
            compact();
        m_items.push_back(std::move(item));
    }

    template<typename Iterator>
    void append(Iterator first, Iterator last)
    {
        // The buffer grows as a vector does (appended to again and again, it is not made again each time).
        if (m_head > 0 && m_items.size() + std::size_t(std::distance(first, last)) > m_items.capacity())
            compact();
        m_items.insert(m_items.end(), first, last);
    }

    // Removes the first entry and hands it out.
    T takeFirst()
    {
        T item = std::move(m_items[m_head]);
        if (++m_head == m_items.size())
            clear();
        return item;
    }

    // Puts an entry taken a moment ago back in front of the others.
    void putBackFirst(T item)
    {
        if (m_head > 0)
            m_items[--m_head] = std::move(item);
        else
            m_items.insert(m_items.begin(), std::move(item));
    }

    // Empties the queue; the buffer stays for the next entries.
    void clear()
    {
        m_items.clear();
        m_head = 0;
    }

private:
    // Drops the entries already taken from the front of the buffer.
    void compact()
    {
        m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }

    std::vector<T> m_items;
    std::size_t m_head = 0; // the entries waiting are those from here on
};
