#pragma once

#include "ui/message/markdown/MarkdownDocument.h"
#include "ui/message/markdown/MarkdownTheme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QVarLengthArray>

#include <utility>

// Horizontal indents and vertical gaps of the blocks of one document in one font and theme.
class MarkdownMetrics {
public:
    MarkdownMetrics(const MarkdownDocument &doc, const MarkdownTheme &theme, const QFont &font);

    qreal em() const { return m_em; }
    const QFont &font() const { return m_font; }
    const MarkdownTheme &theme() const { return m_theme; }
    const MarkdownDocument &document() const { return m_doc; }

    // Left edge of a block's content: the indents of its containers.
    qreal indent(const QList<int> &path) const { return indent(path, int(path.size())); }
    // Left edge after the first count containers of the path.
    qreal indent(const QList<int> &path, int count) const;
    // The width of a list item's marker frame.
    qreal markerWidth(const MarkdownDocument::Container &item) const;

    // Vertical space before block i (margins collapsed, quote padding added), and after the last.
    qreal gapBefore(int index) const;
    qreal trailingGap() const;

private:
    qreal marginTop(const MarkdownDocument::Block &block) const;
    qreal marginBottom(const MarkdownDocument::Block &block) const;
    int quotesNotIn(int index, int other) const;

    const MarkdownDocument &m_doc;
    const MarkdownTheme &m_theme;
    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_em;
    // The widths of ordered markers measured so far, by their list's widest number: every block in a list
    // asks for them, through its indent, and measuring a text lays it out.
    mutable QVarLengthArray<std::pair<int, qreal>, 4> m_numberWidths;
};
