/*
 * Paints the decorations that span or sit beside a rendered message's segments, reading blocks and
 * containers from the metrics' document and positions from the segment store. For quotes, the
 * rectangles of all segments on a quote's path are merged per quote container into one area, which
 * is then padded and stretched to the view's right edge. Code blocks that open list items get
 * their markers drawn separately, because their segments draw none of their own. The painter holds
 * references to the store and the metrics, so both must outlive it.
 */
#include "ui/message/markdown/MarkdownDecorationPainter.h"

#include "ui/message/markdown/MarkdownMarkerPainter.h"
#include "ui/message/markdown/MarkdownMetrics.h"
#include "ui/message/markdown/MarkdownSegmentStore.h"
#include "ui/message/markdown/MarkdownTextSegment.h"

#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using Doc = MarkdownDocument;

MarkdownDecorationPainter::MarkdownDecorationPainter(const MarkdownSegmentStore &store, const MarkdownMetrics &metrics,
                                                     int width)
    : m_store(store), m_metrics(metrics), m_width(width)
{
}

void MarkdownDecorationPainter::paint(QPainter &p, const QRect &clip) const
{
    // Quote backgrounds come first so that the markers drawn next are painted over them.
    paintQuotes(p, clip);
    paintCodeMarkers(p, clip);
}

void MarkdownDecorationPainter::paintQuotes(QPainter &p, const QRect &clip) const
{
    const Doc &doc = m_metrics.document();
    // Finding a quote's area asks each text run where its blocks are: only runs inside a quote and in the
    // area painted are asked. A run outside it counts with its whole height, which moves a quote's edges
    // only outside the area painted.
    auto quoted = [&doc](const QList<int> &path) {
        // A block counts as quoted when any container on its path is a quote, even one nested
        // inside a list item.
        return std::any_of(path.begin(), path.end(), [&doc](int id) {
            return doc.containers.value(id).kind == Doc::Container::Kind::Quote;
        });
    };
    QMap<int, QRectF> quotes; // container id to its area, outermost (lowest id) first
    auto add = [&](const QList<int> &path, const QRectF &rect) {
        for (int depth = 0; depth < path.size(); ++depth) {
            if (doc.containers.value(path[depth]).kind != Doc::Container::Kind::Quote)
                continue;
            // The area starts at the quote's own indent and has zero width; only its left edge,
            // top and height matter before the right edge is set below. Merging is a bounding
            // union: segments at y 0..40 and 60..100 in the same quote become one area with top 0
            // and height 100, the gap included.
            QRectF area(m_metrics.indent(path, depth), rect.top(), 0, rect.height());
            quotes[path[depth]] = quotes.contains(path[depth]) ? (quotes[path[depth]] | area) : area;
        }
    };
    for (const MarkdownSegmentStore::Segment &segment : m_store.segments()) {
        const QRect rect = m_store.segmentRect(segment);
        if (segment.code) {
            // A code segment is a single block, so its first block's path stands for the whole
            // segment rectangle, whether or not it is painted.
            add(doc.blocks[segment.first].path, rect);
            continue;
        }
        // Vertical overlap with the clip, inclusive at both ends.
        const bool painted = rect.top() <= clip.bottom() && rect.bottom() >= clip.top();
        for (int block = segment.first; block <= segment.last; ++block) {
            if (!quoted(doc.blocks[block].path))
                continue;
            // Every quoted block then adds the same segment rectangle, which the union absorbs
            // without changing it.
            if (!painted || !segment.widget) {
                add(doc.blocks[block].path, rect);
                continue;
            }
            // Block rectangles are local to the text segment, so they are shifted by its top-left.
            // They cover all of its blocks, which is why the loop stops after the first quoted
            // block.
            const auto *text = static_cast<const MarkdownTextSegment *>(segment.widget);
            for (const auto &blockRect : text->blockRects())
                add(blockRect.path, blockRect.rect.translated(rect.topLeft()));
            break;
        }
    }
    const MarkdownTheme &t = m_metrics.theme();
    for (QRectF area : std::as_const(quotes)) {
        // The area gains quotePadding above and below and always reaches the view's right edge:
        // left 20, top 100, height 50, padding 8 and width 600 give (20, 92, 580, 66).
        area = QRectF(area.left(), area.top() - t.quotePadding, m_width - area.left(), area.height() + 2 * t.quotePadding);
        // The clip is tested after padding, so a quote whose padding alone reaches the clip is
        // still painted.
        if (!area.intersects(clip))
            continue;
        QPainterPath shape;
        shape.addRoundedRect(area, t.quoteRadius, t.quoteRadius);
        p.fillPath(shape, t.quoteBackground);
        p.save();
        // Clipping to the rounded shape makes the bar's corners follow the radius; save and
        // restore keep that clip away from later quotes.
        p.setClipPath(shape);
        p.fillRect(QRectF(area.left(), area.top(), t.quoteBarWidth, area.height()), t.quoteBar);
        p.restore();
    }
}

void MarkdownDecorationPainter::paintCodeMarkers(QPainter &p, const QRect &clip) const
{
    const Doc &doc = m_metrics.document();
    for (const MarkdownSegmentStore::Segment &segment : m_store.segments()) {
        const Doc::Block &block = doc.blocks[segment.first];
        const QRect rect = m_store.segmentRect(segment);
        // Only code segments whose first block carries list markers, and which meet the clip, are
        // drawn here.
        if (!segment.code || block.markers.isEmpty() || rect.top() > clip.bottom() || rect.bottom() < clip.top())
            continue;
        // The baseline is 10 pixels below the segment's top plus half the font's ascent: y 200
        // with an ascent of 14 gives 217.
        const qreal baseline = rect.y() + 10 + QFontMetricsF(m_metrics.font()).ascent() / 2;
        for (int item : block.markers) {
            const int depth = int(block.path.indexOf(item));
            // The marker ends markerGap em to the left of the indent one level deeper than its
            // item, where that item's content begins.
            const qreal right = m_metrics.indent(block.path, depth + 1) - m_metrics.theme().markerGap * m_metrics.em();
            MarkdownMarkerPainter::draw(p, doc.containers[item], right, baseline, m_metrics.font(), m_metrics.theme());
        }
    }
}
