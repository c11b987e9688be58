#pragma once

#include "ui/design/HeightForWidthCache.h"
#include "ui/message/markdown/MarkdownDocument.h"
#include "ui/message/markdown/MarkdownTheme.h"

#include <QWidget>

#include <memory>

class MarkdownLinkStop;
class MarkdownMetrics;
class QTextCursor;
class QTextDocument;
class QTextTable;

// A run of consecutive non-code blocks of a rendered message, laid out as one text document.
// Draws its list markers, task boxes, rules and tables' lines; reports link clicks. Not selectable. Its text changes
// only when it is built again (the run that grows while an answer streams in): the layout is kept for its
// own width, and heights asked at other widths are worked out on a copy once and remembered. It refers to
// the newest parse of its message (the view hands each unchanged segment the next one), so no older parse
// stays alive for it. Drawn long ago, it gives its text document up (ResidentLayouts) and keeps its
// heights; it builds the document again from the parse when it is drawn, read or measured anew. Each link
// has a keyboard stop over its words (MarkdownLinkStop), whose Return is reported as a click on it.
class MarkdownTextSegment : public QWidget {
    Q_OBJECT
public:
    struct BlockRect {
        QList<int> path;
        QRectF rect;
    };
    // A link where it lies in the text document: its words and address.
    struct LinkRun {
        int start = 0;
        int end = 0;
        QString text;
        QString url;
    };

    using DocumentPtr = std::shared_ptr<const MarkdownDocument>;

    // Blocks first to last of doc, the metrics' document.
    MarkdownTextSegment(int first, int last, DocumentPtr doc, const MarkdownMetrics &metrics, QWidget *parent = nullptr);
    ~MarkdownTextSegment() override;

    // Shows blocks first to last of another document in place of what it showed, as a new segment would
    // (with a new text document).
    void rebuild(int first, int last, DocumentPtr doc, const MarkdownMetrics &metrics);
    // The same blocks, unchanged, in a newer parse of the message, where they are first to last.
    void adopt(DocumentPtr doc, int first, int last);

    // The text document, built again first if it was given up.
    QTextDocument *document() const;
    // True while the text document is built.
    bool isBuilt() const { return m_text != nullptr; }
    // Gives the text document up; it is built again when needed.
    bool release();
    // The heights worked out so far, per width (kept when the document is given up).
    const HeightForWidthCache &heights() const { return m_heights; }
    // The text as drawn, without its formatting.
    QString shownText() const;
    // The area of each block, in this widget's coordinates.
    QList<BlockRect> blockRects() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void linkActivated(const QString &url);
    // The text document was given up: the view may let the whole segment go.
    void layoutReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Entry {
        QList<int> path;        // the block's containers
        bool rule = false;      // a thematic break
        int firstTextBlock = 0; // range of text-document blocks it occupies
        int lastTextBlock = 0;
        QTextTable *table = nullptr;
        qreal indent = 0;
        struct Marker {
            MarkdownDocument::Container item;
            qreal right = 0;
            qreal width = 0;
        };
        QList<Marker> markers;
    };

    void build(const MarkdownMetrics &metrics) const;
    // Builds the text document again if it was given up, and counts as used now.
    void ensureBuilt() const;
    void insertBlock(QTextCursor &cursor, int index, const MarkdownMetrics &metrics, bool first) const;
    QTextTable *insertTable(QTextCursor &cursor, const MarkdownDocument::Block &block, qreal indent, qreal gap) const;
    QRectF entryRect(const Entry &entry) const;
    void setTextWidth(qreal width) const;
    int measure(int width) const;
    void drawMarkers(QPainter &p, const Entry &entry) const;
    // The lines round and between a table's cells.
    void drawGrid(QPainter &p, QTextTable &table, const QRect &clip) const;
    qreal tablePadding() const;
    QString anchorAt(const QPointF &pos) const;
    // Makes a stop per link of the text built, and places them.
    void syncLinkStops();
    // Lays the stops over their links' lines, once per width of the layout: enough for Tab's reading order
    // and costing no shaping of the text. Where each link's words lie takes its lines shaped again (the
    // layout keeps no glyphs), so the stops are laid over their words only once one of them has the keyboard
    // (its ring goes round them; all of them, so that their order stays that of their places) or a screen
    // reader listens (it asks where each link is).
    void placeLinkStops(bool overWords = false) const;
    // Lays the stop over its link's words, or over the lines they are on.
    void placeLinkStop(qsizetype index, bool overWords) const;

    int m_first;
    int m_last;
    DocumentPtr m_doc;
    MarkdownTheme m_theme;
    QFont m_font;
    qreal m_em;
    mutable QTextDocument *m_text = nullptr; // null while given up
    mutable QList<Entry> m_entries;
    mutable bool m_reuseBlock = true; // the cursor's block is empty and takes the next block
    QString m_pressedAnchor;
    mutable QList<LinkRun> m_links; // found while the text document is built
    QList<MarkdownLinkStop *> m_stops;
    mutable qreal m_linksPlacedAt = -1; // the layout width the stops were placed at
    mutable bool m_linksOverWords = false; // and whether over their words
    mutable HeightForWidthCache m_heights;
};
