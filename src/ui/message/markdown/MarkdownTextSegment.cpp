#include "ui/message/markdown/MarkdownTextSegment.h"

#include "ui/design/TextWidgetAccessible.h"
#include "ui/message/markdown/MarkdownLinkStop.h"
#include "ui/message/markdown/MarkdownMarkerPainter.h"
#include "ui/message/markdown/MarkdownMetrics.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/message/markdown/SafeTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <utility>

using Doc = MarkdownDocument;

namespace {

constexpr int longestUnbrokenRun = 48;

// Tables are laid out without borders (collapsed ones cost Qt several reads of every cell's format in each
// layout and paint) and the segment draws their lines, in the room 1-pixel collapsed borders took: two
// pixels round the cells (a blank one and the frame's), and half a pixel each side of a cell's padding.
constexpr int tableFrame = 2;
constexpr qreal halfLine = 0.5;

// Long runs without a break opportunity (URLs, hostile bracket runs) get invisible break points:
// they wrap instead of overflowing, and line breaking stays linear.
QString withBreakPoints(const QString &text)
{
    QString result;
    int run = 0;
    for (QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > longestUnbrokenRun && !c.isLowSurrogate() && !c.isMark()) {
            result += QChar(0x200B);
            run = 1;
        }
        result += c;
    }
    return result;
}

QString sanitized(QString text)
{
    // New lines would split the text document's blocks: breaks come only as line separators.
    text.replace(u'\n', u' ').replace(u'\r', u' ').replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return text.size() > longestUnbrokenRun ? withBreakPoints(text) : text;
}

QTextCharFormat inlineFormat(const Doc::Inline &run, QTextCharFormat format, const MarkdownTheme &theme)
{
    if (run.style & Doc::Strong) {
        format.setFontWeight(QFont::Bold);
        if (theme.strongForeground)
            format.setForeground(*theme.strongForeground);
    }
    if (run.style & Doc::Emphasis)
        format.setFontItalic(true);
    if (run.style & Doc::Strikethrough)
        format.setFontStrikeOut(true);
    if (run.style & Doc::Code) {
        format.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        format.setFontFixedPitch(true);
        format.setForeground(theme.inlineCodeForeground);
        format.setBackground(theme.inlineCodeBackground);
    }
    if (run.style & Doc::Link) {
        format.setForeground(theme.link);
        format.setFontUnderline(true);
        format.setAnchor(true);
        format.setAnchorHref(run.url);
    }
    return format;
}

// Links are noted where they land in the text document, neighbouring runs of one link as one.
void insertInlines(QTextCursor &cursor, const Doc::Inlines &inlines, const QTextCharFormat &base,
                   const MarkdownTheme &theme, QList<MarkdownTextSegment::LinkRun> &links)
{
    bool inLink = false;
    for (const Doc::Inline &run : inlines) {
        const int start = cursor.position();
        cursor.insertText(sanitized(run.text), inlineFormat(run, base, theme));
        const bool link = run.style & Doc::Link;
        if (link && inLink && links.last().url == run.url) {
            links.last().end = cursor.position();
            links.last().text += run.text;
        } else if (link) {
            links.append({start, cursor.position(), run.text, run.url});
        }
        inLink = link;
    }
}

Qt::Alignment cellAlignment(Doc::Alignment a)
{
    switch (a) {
    case Doc::Alignment::Center: return Qt::AlignHCenter;
    case Doc::Alignment::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

} // namespace

MarkdownTextSegment::MarkdownTextSegment(int first, int last, DocumentPtr doc, const MarkdownMetrics &metrics, QWidget *parent)
    : QWidget(parent), m_first(first), m_last(last), m_doc(std::move(doc)), m_theme(metrics.theme()),
      m_font(metrics.font()), m_em(metrics.em())
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_text = new SafeTextDocument(const_cast<MarkdownTextSegment *>(this));
    build(metrics);
    ensureBuilt();
    syncLinkStops();
}

MarkdownTextSegment::~MarkdownTextSegment()
{
    ResidentLayouts::shared().forget(this);
}

void MarkdownTextSegment::rebuild(int first, int last, DocumentPtr doc, const MarkdownMetrics &metrics)
{
    const bool announce = QAccessible::isActive();
    const QString before = announce ? shownText() : QString();
    m_first = first;
    m_last = last;
    m_doc = std::move(doc);
    m_theme = metrics.theme();
    m_font = metrics.font();
    m_em = metrics.em();
    m_entries.clear();
    m_reuseBlock = true;
    m_heights.clear();
    // A fresh document, laid out once at the width asked next, as a new segment's is: clearing one
    // that holds a large table costs more than building it again.
    delete std::exchange(m_text, new SafeTextDocument(this));
    build(metrics);
    ensureBuilt();
    syncLinkStops();
    updateGeometry();
    update();
    if (announce)
        TextWidgetAccessible::textChanged(this, before, shownText());
}

void MarkdownTextSegment::adopt(DocumentPtr doc, int first, int last)
{
    m_doc = std::move(doc);
    m_first = first;
    m_last = last;
}

bool MarkdownTextSegment::release()
{
    if (!m_text)
        return true;
    m_entries.clear();
    m_reuseBlock = true;
    delete std::exchange(m_text, nullptr);
    ResidentLayouts::shared().forget(this);
    Q_EMIT layoutReleased();
    return true;
}

void MarkdownTextSegment::ensureBuilt() const
{
    if (!m_text) {
        m_text = new SafeTextDocument(const_cast<MarkdownTextSegment *>(this));
        build(MarkdownMetrics(*m_doc, m_theme, m_font));
    }
    auto *self = const_cast<MarkdownTextSegment *>(this);
    ResidentLayouts::shared().touch(this, [self] { return self->release(); });
}

QTextDocument *MarkdownTextSegment::document() const
{
    ensureBuilt();
    return m_text;
}

QString MarkdownTextSegment::shownText() const
{
    return document()->toPlainText().remove(QChar::ObjectReplacementCharacter);
}

void MarkdownTextSegment::build(const MarkdownMetrics &metrics) const
{
    m_links.clear();
    m_linksPlacedAt = -1;
    m_text->setUndoRedoEnabled(false);
    m_text->setDocumentMargin(0);
    m_text->setDefaultFont(m_font);
    QTextCursor cursor(m_text);
    cursor.beginEditBlock();
    for (int i = m_first; i <= m_last; ++i)
        insertBlock(cursor, i, metrics, i == m_first);
    if (m_reuseBlock && m_entries.size() > 0) {
        // The empty block that follows a final table takes no room.
        QTextBlockFormat none;
        none.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(none);
    }
    cursor.endEditBlock();
}

void MarkdownTextSegment::insertBlock(QTextCursor &cursor, int index, const MarkdownMetrics &metrics, bool first) const
{
    const Doc &doc = metrics.document();
    const Doc::Block &block = doc.blocks[index];
    const qreal indent = metrics.indent(block.path);
    const qreal gap = first ? 0 : metrics.gapBefore(index);
    Entry entry;
    entry.path = block.path;
    entry.rule = block.kind == Doc::Block::Kind::ThematicBreak;
    entry.indent = indent;
    for (int item : block.markers) {
        const int depth = int(block.path.indexOf(item));
        const qreal right = metrics.indent(block.path, depth + 1) - m_theme.markerGap * m_em;
        entry.markers.append({doc.containers[item], right, metrics.markerWidth(doc.containers[item])});
    }
    if (block.kind == Doc::Block::Kind::Table && !block.rows.isEmpty() && !block.alignments.isEmpty()) {
        entry.table = insertTable(cursor, block, indent, gap);
        entry.firstTextBlock = entry.table->cellAt(0, 0).firstCursorPosition().blockNumber();
        entry.lastTextBlock = entry.table->lastCursorPosition().blockNumber();
        cursor.movePosition(QTextCursor::End);
        m_reuseBlock = true;
        m_entries.append(entry);
        return;
    }
    QTextBlockFormat format;
    format.setTopMargin(gap);
    format.setLeftMargin(indent);
    QTextCharFormat base;
    if (block.kind == Doc::Block::Kind::Heading) {
        const MarkdownTheme::Heading &h = m_theme.headings[std::clamp(block.headingLevel, 1, 6) - 1];
        QFont font = m_font;
        font.setPixelSize(int(std::lround(m_em * h.size)));
        font.setWeight(h.weight);
        base.setFont(font);
        if (h.secondaryColour)
            base.setForeground(m_theme.secondaryText);
    } else if (block.kind == Doc::Block::Kind::ThematicBreak) {
        format.setLineHeight(1, QTextBlockFormat::FixedHeight);
    }
    if (!m_entries.isEmpty() && m_entries.last().table) {
        // The block after a table ignores its own top margin: the table keeps the gap below it.
        QTextTableFormat tableFormat = m_entries.last().table->format();
        tableFormat.setBottomMargin(gap + tableFrame);
        m_entries.last().table->setFormat(tableFormat);
        format.setTopMargin(0);
    }
    if (m_reuseBlock)
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format, QTextCharFormat());
    m_reuseBlock = false;
    cursor.setBlockCharFormat(base);
    insertInlines(cursor, block.inlines, base, m_theme, m_links);
    entry.firstTextBlock = entry.lastTextBlock = cursor.blockNumber();
    m_entries.append(entry);
}

QTextTable *MarkdownTextSegment::insertTable(QTextCursor &cursor, const Doc::Block &block, qreal indent, qreal gap) const
{
    if (!m_reuseBlock)
        cursor.insertBlock();
    // The cells' text lies where 1-pixel collapsed borders would put it; drawGrid() draws the lines.
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(tablePadding() + halfLine);
    format.setLeftMargin(indent + tableFrame);
    format.setRightMargin(tableFrame);
    format.setTopMargin(gap + tableFrame);
    format.setBottomMargin(tableFrame);
    const int columns = int(block.alignments.size());
    QTextTable *table = cursor.insertTable(int(block.rows.size()), columns, format);
    for (int r = 0; r < block.rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            // A cell's format is only its background (setFormat keeps its place and spans); reading the
            // format first works its spans out from the table's grid, which costs more than the rest.
            if (r == 0 || r % 2 == 1) {
                QTextTableCellFormat cellFormat;
                cellFormat.setBackground(r == 0 ? m_theme.tableHeaderBackground : m_theme.tableOddRowBackground);
                cell.setFormat(cellFormat);
            }
            QTextCursor cellCursor = cell.firstCursorPosition();
            QTextBlockFormat blockFormat;
            blockFormat.setAlignment(cellAlignment(block.alignments[c]));
            cellCursor.setBlockFormat(blockFormat);
            QTextCharFormat base;
            if (r == 0)
                base.setFontWeight(QFont::DemiBold);
            if (c < block.rows[r].size())
                insertInlines(cellCursor, block.rows[r][c], base, m_theme, m_links);
        }
    }
    return table;
}

QRectF MarkdownTextSegment::entryRect(const Entry &entry) const
{
    QAbstractTextDocumentLayout *layout = m_text->documentLayout();
    QRectF rect = entry.table ? layout->frameBoundingRect(entry.table) : QRectF();
    if (!entry.table) {
        for (int n = entry.firstTextBlock; n <= entry.lastTextBlock; ++n)
            rect |= layout->blockBoundingRect(m_text->findBlockByNumber(n));
    }
    rect.setLeft(entry.indent);
    return rect;
}

void MarkdownTextSegment::setTextWidth(qreal width) const
{
    // Setting the width lays the whole document out again, even when it does not change.
    if (m_text->textWidth() != width)
        m_text->setTextWidth(width);
    if (width == this->width())
        placeLinkStops();
}

void MarkdownTextSegment::syncLinkStops()
{
    // One stop per link, in reading order; kept and told the link anew while the count holds.
    while (m_stops.size() > m_links.size())
        delete m_stops.takeLast();
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        const LinkRun &link = m_links.at(i);
        if (i < m_stops.size()) {
            m_stops.at(i)->setLink(link.text, link.url);
            continue;
        }
        auto *stop = new MarkdownLinkStop(link.text, link.url, this);
        connect(stop, &MarkdownLinkStop::activated, this, &MarkdownTextSegment::linkActivated);
        // (Given up, the segment keeps the places they had.)
        connect(stop, &MarkdownLinkStop::focusArriving, this, [this] { placeLinkStops(true); });
        stop->show();
        m_stops.append(stop);
    }
    m_linksPlacedAt = -1;
    // Placed now only when there are links and it has its width (a new segment is laid out once, at the
    // width it is given; a text without links is laid out when it is asked for its height, as before).
    if (!m_stops.isEmpty() && testAttribute(Qt::WA_Resized) && width() > 0)
        setTextWidth(width());
}

void MarkdownTextSegment::placeLinkStops(bool overWords) const
{
    if (m_stops.isEmpty() || !m_text)
        return;
    overWords = overWords || QAccessible::isActive()
                || std::any_of(m_stops.cbegin(), m_stops.cend(), [](const MarkdownLinkStop *stop) { return stop->hasFocus(); });
    if (m_linksPlacedAt == m_text->textWidth() && (m_linksOverWords || !overWords))
        return;
    m_linksPlacedAt = m_text->textWidth();
    m_linksOverWords = overWords;
    for (qsizetype i = 0; i < m_stops.size() && i < m_links.size(); ++i)
        placeLinkStop(i, overWords);
}

void MarkdownTextSegment::placeLinkStop(qsizetype index, bool overWords) const
{
    if (!m_text || index >= m_links.size())
        return;
    const LinkRun &link = m_links.at(index);
    QAbstractTextDocumentLayout *layout = m_text->documentLayout();
    QList<QRectF> boxes;
    for (QTextBlock block = m_text->findBlock(link.start); block.isValid() && block.position() < link.end; block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const int from = std::max(link.start - block.position(), 0);
        const int to = std::min(link.end - block.position(), block.length());
        for (int n = 0; n < lines->lineCount(); ++n) {
            const QTextLine line = lines->lineAt(n);
            const int lineStart = std::max(from, line.textStart());
            const int lineEnd = std::min(to, line.textStart() + line.textLength());
            if (lineEnd <= lineStart)
                continue;
            if (!overWords) {
                boxes.append(line.naturalTextRect().translated(origin));
                continue;
            }
            const qreal x1 = line.cursorToX(lineStart);
            const qreal x2 = line.cursorToX(lineEnd);
            boxes.append(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin));
        }
    }
    m_stops.at(index)->place(boxes);
}

QList<MarkdownTextSegment::BlockRect> MarkdownTextSegment::blockRects() const
{
    ensureBuilt();
    setTextWidth(width());
    QList<BlockRect> rects;
    for (const Entry &entry : m_entries)
        rects.append({entry.path, entryRect(entry)});
    return rects;
}

int MarkdownTextSegment::heightForWidth(int width) const
{
    return m_heights.value(width, [this](int w) { return measure(w); });
}

int MarkdownTextSegment::measure(int width) const
{
    ensureBuilt();
    // The layout stays at the widget's own width (or at the first width asked, before the widget has
    // one); another width is laid out on a copy, which is dropped again.
    if (m_text->textWidth() == width || m_text->textWidth() <= 0 || width == this->width()) {
        setTextWidth(width);
        return int(std::ceil(m_text->size().height()));
    }
    // The text holds no images, so the copy has nothing to load.
    std::unique_ptr<QTextDocument> copy(m_text->clone());
    copy->setTextWidth(width);
    return int(std::ceil(copy->size().height()));
}

QSize MarkdownTextSegment::sizeHint() const
{
    // The layout at the current width, if any; never a fresh layout at a passing width.
    if (!m_text)
        return {width(), m_heights.find(width()).value_or(0)};
    return m_text->textWidth() > 0 ? QSize(width(), int(std::ceil(m_text->size().height()))) : QSize(width(), 0);
}

void MarkdownTextSegment::resizeEvent(QResizeEvent *)
{
    // Given up, it is laid out at its width when it is built again.
    if (!m_text)
        return;
    // Laid out at this width already (measured before it was given it): the links have their places now.
    if (m_text->textWidth() == width())
        return placeLinkStops();
    setTextWidth(width());
    // A height worked out on a copy could differ from the real layout by a rounding.
    const int height = int(std::ceil(m_text->size().height()));
    if (m_heights.find(width()).value_or(height) != height) {
        m_heights.store(width(), height);
        updateGeometry();
    }
}

void MarkdownTextSegment::paintEvent(QPaintEvent *event)
{
    ensureBuilt();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_theme.text);
    context.clip = event->rect();
    m_text->documentLayout()->draw(&p, context);
    for (const Entry &entry : m_entries) {
        if (entry.rule) {
            const QRectF r = entryRect(entry);
            p.fillRect(QRectF(entry.indent, std::floor(r.center().y()), width() - entry.indent, 1), m_theme.thematicBreak);
        }
        if (entry.table)
            drawGrid(p, *entry.table, event->rect());
        drawMarkers(p, entry);
    }
}

qreal MarkdownTextSegment::tablePadding() const
{
    return std::round(0.4 * m_em);
}

void MarkdownTextSegment::drawGrid(QPainter &p, QTextTable &table, const QRect &clip) const
{
    // The lines lie on the last pixel of each cell's box (the text, its padding and half a line each side),
    // the frame's on the pixel round the cells. As with translucent collapsed borders, a line between cells
    // is drawn for both of them (twice as dark) and the frame once, each pixel once; lines between columns
    // cross the frame's top and bottom, lines between rows stop at its sides.
    QAbstractTextDocumentLayout *layout = m_text->documentLayout();
    const qreal pad = tablePadding() + halfLine;
    auto cellText = [&](int row, int column) {
        return layout->blockBoundingRect(m_text->findBlock(table.cellAt(row, column).firstPosition()));
    };
    auto px = [](qreal v) { return int(std::lround(v)); };
    const int rows = table.rows();
    const int columns = table.columns();
    QList<int> between; // the lines between rows: the last pixel of each row but the last
    for (int r = 1; r < rows; ++r)
        between.append(px(cellText(r, 0).top() - pad) - 1);
    qreal bottom = 0;
    QList<int> across; // the lines between columns, likewise
    for (int c = 0; c < columns; ++c) {
        const QRectF last = cellText(rows - 1, c);
        bottom = std::max(bottom, last.bottom() + pad);
        across.append(px(last.right() + pad) - 1);
    }
    const int right = across.takeLast();
    const int lowest = px(bottom) - 1;
    const QRectF first = cellText(0, 0);
    const int left = px(first.left() - pad) - 1;
    const int top = px(first.top() - pad) - 1;
    if (!clip.intersects(QRect(QPoint(left, top), QPoint(right, lowest))))
        return;

    QColor twice = m_theme.tableBorder;
    twice.setAlphaF(1 - (1 - twice.alphaF()) * (1 - twice.alphaF()));
    auto fill = [&](const QRect &r, const QColor &colour) {
        if (r.isValid() && r.intersects(clip))
            p.fillRect(r & clip, colour);
    };
    // A row of pixels from x1 to x2, less those of the lines between columns.
    auto rowBetweenColumns = [&](int y, int x1, int x2, const QColor &colour) {
        for (int x : std::as_const(across)) {
            fill(QRect(QPoint(x1, y), QPoint(x - 1, y)), colour);
            x1 = x + 1;
        }
        fill(QRect(QPoint(x1, y), QPoint(x2, y)), colour);
    };
    for (int x : std::as_const(across))
        fill(QRect(QPoint(x, top), QPoint(x, lowest)), twice);
    for (int y : std::as_const(between)) {
        if (y >= clip.top() && y <= clip.bottom())
            rowBetweenColumns(y, left + 1, right - 1, twice);
    }
    rowBetweenColumns(top, left, right, m_theme.tableBorder);
    rowBetweenColumns(lowest, left, right, m_theme.tableBorder);
    fill(QRect(QPoint(left, top + 1), QPoint(left, lowest - 1)), m_theme.tableBorder);
    fill(QRect(QPoint(right, top + 1), QPoint(right, lowest - 1)), m_theme.tableBorder);
}

void MarkdownTextSegment::drawMarkers(QPainter &p, const Entry &entry) const
{
    if (entry.markers.isEmpty())
        return;
    const QTextBlock textBlock = m_text->findBlockByNumber(entry.firstTextBlock);
    const QRectF blockRect = m_text->documentLayout()->blockBoundingRect(textBlock);
    qreal baseline = blockRect.top() + QFontMetricsF(m_font).ascent();
    if (textBlock.layout() && textBlock.layout()->lineCount() > 0) {
        const QTextLine line = textBlock.layout()->lineAt(0);
        baseline = blockRect.top() + line.y() + line.ascent();
    }
    for (const Entry::Marker &marker : entry.markers)
        MarkdownMarkerPainter::draw(p, marker.item, marker.right, baseline, m_font, m_theme);
}

QString MarkdownTextSegment::anchorAt(const QPointF &pos) const
{
    return document()->documentLayout()->anchorAt(pos);
}

void MarkdownTextSegment::mouseMoveEvent(QMouseEvent *event)
{
    if (anchorAt(event->position()).isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void MarkdownTextSegment::mousePressEvent(QMouseEvent *event)
{
    m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position()) : QString();
    if (m_pressedAnchor.isEmpty())
        event->ignore();
}

void MarkdownTextSegment::mouseReleaseEvent(QMouseEvent *event)
{
    const QString anchor = anchorAt(event->position());
    if (event->button() == Qt::LeftButton && !anchor.isEmpty() && anchor == m_pressedAnchor)
        Q_EMIT linkActivated(anchor);
    else
        event->ignore();
    m_pressedAnchor.clear();
}

void MarkdownTextSegment::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}
