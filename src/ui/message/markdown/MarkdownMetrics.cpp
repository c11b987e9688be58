/*
 * Computes horizontal indents from a block's container path and vertical gaps between consecutive
 * blocks. Most theme values are in em and are multiplied by the font's pixel size. Gaps collapse
 * the neighbours' margins into the larger one and add quotePadding once for each quote that opens
 * or closes between the two blocks. Ordered marker widths are measured once per widest number and
 * cached in a mutable list.
 */
#include "ui/message/markdown/MarkdownMetrics.h"

#include <QFontInfo>

#include <algorithm>

using Doc = MarkdownDocument;

MarkdownMetrics::MarkdownMetrics(const Doc &doc, const MarkdownTheme &theme, const QFont &font)
    : m_doc(doc), m_theme(theme), m_font(font), m_metrics(font), m_em(QFontInfo(font).pixelSize())
{
}

qreal MarkdownMetrics::markerWidth(const Doc::Container &item) const
{
    // Bullets and task boxes take only the minimum width; ordered markers take the wider of it and
    // their measured number.
    qreal width = m_theme.markerMinWidth * m_em;
    if (item.marker != Doc::ListMarker::Ordered)
        return width;
    // A linear search: a document has few distinct widest numbers.
    for (const auto &[number, numberWidth] : m_numberWidths) {
        if (number == item.widestNumber)
            return std::max(width, numberWidth);
    }
    // The widest number is measured with its dot. A list running 1 to 12 measures "12.", so every
    // item shares one frame and the numbers right-align.
    const qreal numberWidth = m_metrics.horizontalAdvance(QString::number(item.widestNumber) + u'.');
    m_numberWidths.append({item.widestNumber, numberWidth});
    return std::max(width, numberWidth);
}

qreal MarkdownMetrics::indent(const QList<int> &path, int count) const
{
    qreal x = 0;
    // count is bounded by the path's length, so counting past its end adds nothing.
    for (int i = 0; i < count && i < path.size(); ++i) {
        const Doc::Container &c = m_doc.containers[path[i]];
        // quoteIndent is added as it stands, while the marker gap is multiplied by em.
        x += c.kind == Doc::Container::Kind::Quote ? m_theme.quoteIndent : markerWidth(c) + m_theme.markerGap * m_em;
    }
    return x;
}

qreal MarkdownMetrics::marginTop(const Doc::Block &block) const
{
    qreal top = 0;
    switch (block.kind) {
    // The level is clamped so that it always indexes the six headings: level 0 reads heading 1,
    // and level 9 reads heading 6.
    case Doc::Block::Kind::Heading: top = m_theme.headings[std::clamp(block.headingLevel, 1, 6) - 1].marginTop; break;
    case Doc::Block::Kind::CodeBlock: top = m_theme.codeBlockMarginTop; break;
    case Doc::Block::Kind::ThematicBreak: top = m_theme.thematicBreakMargin; break;
    default: break;
    }
    // The first block of an item gets at least the list item margin.
    if (block.firstInItem)
        top = std::max(top, m_theme.listItemMargin);
    return top * m_em;
}

qreal MarkdownMetrics::marginBottom(const Doc::Block &block) const
{
    // A paragraph in a tight list item has no bottom margin; headings, code blocks and breaks keep
    // their own.
    const bool inTightItem = !block.path.isEmpty()
        && m_doc.containers[block.path.last()].kind == Doc::Container::Kind::ListItem
        && m_doc.containers[block.path.last()].tight;
    qreal bottom = inTightItem ? 0 : m_theme.paragraphMarginBottom;
    switch (block.kind) {
    case Doc::Block::Kind::Heading: bottom = m_theme.headings[std::clamp(block.headingLevel, 1, 6) - 1].marginBottom; break;
    case Doc::Block::Kind::CodeBlock: bottom = m_theme.codeBlockMarginBottom; break;
    case Doc::Block::Kind::ThematicBreak: bottom = m_theme.thematicBreakMargin; break;
    default: break;
    }
    if (block.lastInItem)
        bottom = std::max(bottom, m_theme.listItemMargin);
    return bottom * m_em;
}

// Quotes around block index that are not around block other (none when other is out of range).
int MarkdownMetrics::quotesNotIn(int index, int other) const
{
    const QList<int> &path = m_doc.blocks[index].path;
    const QList<int> none;
    // none stands in for a missing other, so that every quote of index counts.
    const QList<int> &otherPath = other >= 0 && other < m_doc.blocks.size() ? m_doc.blocks[other].path : none;
    return int(std::count_if(path.cbegin(), path.cend(), [&](int id) {
        return m_doc.containers[id].kind == Doc::Container::Kind::Quote && !otherPath.contains(id);
    }));
}

qreal MarkdownMetrics::gapBefore(int index) const
{
    const qreal padding = m_theme.quotePadding;
    // The first block gets padding for each quote around it.
    if (index == 0)
        return padding * quotesNotIn(0, -1);
    // The margins collapse to the larger one rather than adding up: a 0.75 bottom against a 1.0
    // top gives 1.0 em. Padding follows for the quotes that close after the previous block and
    // those that open at this one.
    const qreal margin = std::max(marginBottom(m_doc.blocks[index - 1]), marginTop(m_doc.blocks[index]));
    return margin + padding * (quotesNotIn(index - 1, index) + quotesNotIn(index, index - 1));
}

qreal MarkdownMetrics::trailingGap() const
{
    // An empty document has no trailing gap.
    if (m_doc.blocks.isEmpty())
        return 0;
    // Closing padding for each quote still open around the last block.
    return m_theme.quotePadding * quotesNotIn(int(m_doc.blocks.size()) - 1, -1);
}
