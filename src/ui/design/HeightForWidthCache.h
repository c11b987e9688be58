#pragma once

#include <array>
#include <functional>
#include <optional>

// Heights a widget has worked out for a few recent widths. A scroll area asks its content at two widths
// (with and without room for its scroll bar) on every layout pass; answering both from here keeps a view
// that did not change from laying its text out again.
class HeightForWidthCache {
public:
    static constexpr int capacity = 4;

    std::optional<int> find(int width) const;
    // The height remembered for width, or measure(width) remembered from now on.
    int value(int width, const std::function<int(int)> &measure);
    // Replaces the entry used least recently when full.
    void store(int width, int height);
    void clear();

private:
    struct Entry {
        int width = -1;
        int height = 0;
        unsigned use = 0;
    };
    mutable std::array<Entry, capacity> m_entries{};
    mutable unsigned m_clock = 0;
};
