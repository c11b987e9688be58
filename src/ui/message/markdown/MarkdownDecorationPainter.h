#pragma once

#include <QRect>

class MarkdownMetrics;
class MarkdownSegmentStore;
class QPainter;

// What a rendered message draws around and beside its segments: the background and bar of each quote, over
// all the segments it spans, and the list markers of code blocks that open a list item (a text run draws its
// own markers).
class MarkdownDecorationPainter {
public:
    MarkdownDecorationPainter(const MarkdownSegmentStore &store, const MarkdownMetrics &metrics, int width);

    // Draws what lies in clip (the view's coordinates).
    void paint(QPainter &p, const QRect &clip) const;

private:
    void paintQuotes(QPainter &p, const QRect &clip) const;
    void paintCodeMarkers(QPainter &p, const QRect &clip) const;

    const MarkdownSegmentStore &m_store;
    const MarkdownMetrics &m_metrics;
    int m_width;
};
