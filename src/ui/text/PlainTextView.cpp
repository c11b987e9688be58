/*
 * A read-only text widget drawn through PlainTextLayout, laid out in time slices of sliceMs. Text,
 * resize and font changes each lay out one slice. heightMayHaveChanged then restarts a
 * zero-interval single-shot timer, whose continueLayout keeps going until no work is pending,
 * emitting heightChanged whenever the laid-out height moves. heightForWidth answers other widths
 * from the layout's side measures and keeps the current layout. The selection is an anchor and
 * caret pair, with -1 meaning none. Search marks are checked against grapheme boundaries lazily
 * and painted together with the selection as coloured classes of ranges over each line.
 */
#include "ui/text/PlainTextView.h"

#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

PlainTextView::PlainTextView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Message text"));
    setCursor(Qt::IBeamCursor);
    // A zero-interval single-shot timer runs continueLayout once control returns to the event
    // loop, so layout slices alternate with input and painting.
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(0);
    connect(&m_layoutTimer, &QTimer::timeout, this, &PlainTextView::continueLayout);
    // The layout needs the widget's font before any text arrives.
    m_layout.setFont(font());
}

PlainTextView::~PlainTextView() = default;

QColor PlainTextView::currentMarkBackground(bool dark)
{
    // The fill for the current match: one colour for a dark palette, another for a light one; its
    // text is black in both.
    return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

QColor PlainTextView::currentMarkForeground()
{
    return Qt::black;
}

void PlainTextView::setText(const QString &text)
{
    // Identical text returns at once, so the layout, marks and boundary finder stay as they are.
    if (text == m_layout.text())
        return;
    // The height before the change lets heightMayHaveChanged emit heightChanged only when the
    // height actually moves.
    const int before = m_layout.laidOutHeight();
    m_layout.setText(text);
    // The boundary finder holds the old text; resetting it makes isBoundary and movedCaret rebuild
    // it on demand.
    m_boundaries.reset();
    // Clamps the selection to the new length; -1 stays -1. An anchor at 50 in a text cut to 20
    // becomes 20.
    m_anchor = std::min(m_anchor, text.size());
    m_cursor = std::min(m_cursor, text.size());
    m_marksResolved = false;
    // Lays out at once only while shown with a known width; otherwise showEvent or resizeEvent
    // starts the work.
    if (isVisible() && m_layout.width() > 0)
        m_layout.layOutSome(sliceMs);
    heightMayHaveChanged(before);
}

void PlainTextView::setTextColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void PlainTextView::setMarks(const QList<TextRange> &ranges, const std::optional<TextRange> &current)
{
    // Ranges are stored as given and validated only when resolveMarks runs at paint time.
    m_ranges = ranges;
    m_currentRange = current;
    m_marksResolved = false;
    // Only a text on screen is drawn again now; one off screen is drawn with its marks when it comes into
    // view (a search in a long conversation marks thousands of texts at once).
    if (isVisible() && !visibleRegion().isEmpty())
        update();
}

void PlainTextView::clearMarks()
{
    setMarks({}, std::nullopt);
}

bool PlainTextView::isBoundary(qsizetype position) const
{
    // Both ends of the text count as boundaries without building the finder.
    if (position == 0 || position == m_layout.text().size())
        return true;
    // The finder is created lazily and shared with movedCaret; it is rebuilt after each setText.
    if (!m_boundaries)
        m_boundaries.emplace(QTextBoundaryFinder::Grapheme, m_layout.text());
    m_boundaries->setPosition(position);
    return m_boundaries->isAtBoundary();
}

const QList<PlainTextView::Mark> &PlainTextView::drawnMarks() const
{
    if (!m_marksResolved)
        resolveMarks();
    return m_marks;
}

void PlainTextView::resolveMarks() const
{
    // The flag is set first, so each later call returns the cached list until setText or setMarks
    // clears it.
    m_marksResolved = true;
    m_marks.clear();
    for (const TextRange &range : std::as_const(m_ranges)) {
        // Drops negative, empty and past-the-end ranges.
        if (range.location < 0 || range.length <= 0 || range.end() > m_layout.text().size())
            continue;
        // Drops a range that starts or ends inside a grapheme cluster, such as between a letter
        // and its combining accent.
        if (!isBoundary(range.location) || !isBoundary(range.end()))
            continue;
        // The current range is matched by equality, so a current range missing from the list is
        // not drawn.
        const bool current = m_currentRange && *m_currentRange == range;
        m_marks.append({range, current});
    }
}

void PlainTextView::followWidth()
{
    // restart does nothing at an unchanged width; then one slice is laid out.
    m_layout.restart(width());
    m_layout.layOutSome(sliceMs);
}

void PlainTextView::continueLayout()
{
    const int before = m_layout.laidOutHeight();
    // While the current width is unfinished, heightMayHaveChanged restarts the timer for the next
    // slice.
    if (!m_layout.layOutSome(sliceMs))
        return heightMayHaveChanged(before);
    // The own width is done; then the other widths the layout asked about, and the layout asks again
    // once one of them is complete.
    if (m_layout.measurePending(sliceMs)) {
        // measurePending returns true when a side measure became complete; updateGeometry makes
        // the parent ask heightForWidth again, now with full heights.
        updateGeometry();
        Q_EMIT heightChanged();
    }
    heightMayHaveChanged(before);
}

void PlainTextView::heightMayHaveChanged(int before)
{
    // The timer runs only while visible with a width; a hidden view resumes in showEvent.
    if (m_layout.hasPendingWork() && m_layout.width() > 0 && isVisible())
        m_layoutTimer.start();
    // Only the laid-out height is compared, so each slice that adds pieces grows the height and
    // emits once.
    if (m_layout.laidOutHeight() != before) {
        updateGeometry();
        Q_EMIT heightChanged();
    }
    update();
}

// Makes width the current width and lays out ahead within budgetMs; true once every piece is laid
// out. A width of zero or less does nothing.
bool PlainTextView::prepare(int width, int budgetMs)
{
    if (width <= 0)
        return false;
    m_layout.restart(width);
    return m_layout.layOutSome(budgetMs);
}

bool PlainTextView::isLaidOut(int width) const
{
    return width == m_layout.width() && m_layout.isLaidOut();
}

int PlainTextView::heightForWidth(int width) const
{
    if (width <= 0)
        return 0;
    // A width that is neither the layout's width nor the widget's is measured on the side. With a
    // layout at 400, asking for 300 while the widget is 400 wide measures; once the widget is 300
    // wide, the layout restarts at 300.
    if (width != m_layout.width() && m_layout.width() > 0 && width != this->width()) {
        bool complete = false;
        const int height = m_layout.measuredHeight(width, sliceMs, &complete);
        // An incomplete measure keeps the timer running; continueLayout finishes it through
        // measurePending and announces the new height.
        if (!complete)
            m_layoutTimer.start();
        return height;
    }
    // Otherwise the layout moves to this width, and at most one slice runs here.
    m_layout.restart(width);
    if (!m_layout.isLaidOut() && !m_layout.layOutSome(sliceMs))
        m_layoutTimer.start();
    return m_layout.laidOutHeight();
}

// Height 0 when the layout is at another width.
QSize PlainTextView::sizeHint() const
{
    // The layout at the current width, if any; never a fresh layout at a passing width.
    return {width(), width() == m_layout.width() ? m_layout.laidOutHeight() : 0};
}

QSize PlainTextView::minimumSizeHint() const
{
    // Zero, so parent layouts may shrink the view to any size.
    return {0, 0};
}

void PlainTextView::resizeEvent(QResizeEvent *)
{
    // Same width: nothing to lay out again.
    if (width() == m_layout.width())
        return;
    const int before = m_layout.laidOutHeight();
    followWidth();
    heightMayHaveChanged(before);
}

void PlainTextView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Laid out only while shown: what was left when it was hidden (or sized before it showed) goes on.
    if (m_layout.width() > 0 && m_layout.hasPendingWork())
        m_layoutTimer.start();
}

void PlainTextView::paintEvent(QPaintEvent *event)
{
    // The width can change before the resize event arrives; the layout follows it here so pieces
    // match what is painted.
    if (m_layout.width() != width() && width() > 0)
        followWidth();
    QPainter p(this);
    const QRectF clip = event->rect();
    const QList<Paint> paints = paintsOf(palette());
    for (const PlainTextLayout::Piece &piece : m_layout.pieces()) {
        // Pieces are laid out in order, so the first piece without a layout ends what can be
        // drawn.
        if (!piece.layout)
            break;
        // Skips pieces wholly above the exposed area and stops at the first one below it.
        if (piece.top + piece.height < clip.top())
            continue;
        if (piece.top > clip.bottom())
            break;
        // Drawn again at every scroll step: shaped once, kept from now on.
        piece.layout->setCacheEnabled(true);
        for (int i = 0; i < piece.layout->lineCount(); ++i) {
            const QTextLine line = piece.layout->lineAt(i);
            const QPointF origin(0, piece.top);
            if (line.y() + piece.top > clip.bottom())
                break;
            // Draws each line that at least partly reaches into the exposed area.
            if (line.y() + line.height() + piece.top >= clip.top())
                paintLine(p, piece, line, origin, paints);
        }
    }
    // The caret, while the keyboard is here.
    if (hasFocus() && m_cursor >= 0) {
        // pieceAt counts a piece's end as inside it, so a caret just before a line feed is drawn
        // at the end of that line.
        if (const PlainTextLayout::Piece *piece = m_layout.pieceAt(m_cursor); piece && piece->layout) {
            p.setPen(m_color.value_or(DesignSystem::Colors::primary.resolve(palette())));
            piece->layout->drawCursor(&p, QPointF(0, piece->top), int(m_cursor - piece->start), 1);
        }
    }
}

// The marks and the selection, each class in its colours: the other matches, the current one, the
// selection on top.
QList<PlainTextView::Paint> PlainTextView::paintsOf(const QPalette &palette) const
{
    // Classes in drawing order: the other matches, then the current one, then the selection, which
    // ends up on top.
    const QColor selectionBackground = palette.color(QPalette::Highlight);
    const QColor selectionForeground = palette.color(QPalette::HighlightedText);
    Paint others{selectionBackground, selectionForeground, {}};
    Paint current{currentMarkBackground(Appearance::isDark(palette)), currentMarkForeground(), {}};
    for (const Mark &mark : drawnMarks())
        (mark.current ? current : others).ranges.append(mark.range);
    Paint selection{selectionBackground, selectionForeground, {}};
    const qsizetype selectionStart = std::min(m_anchor, m_cursor);
    const qsizetype selectionEnd = std::max(m_anchor, m_cursor);
    // No selection range while either end is -1 or the two ends coincide.
    if (selectionStart >= 0 && selectionEnd > selectionStart)
        selection.ranges.append({selectionStart, selectionEnd - selectionStart});
    return {others, current, selection};
}

// One line: the text once, then each class of marks drawn again inside its own boxes, so that a line
// costs a few draws however many matches it holds.
void PlainTextView::paintLine(QPainter &p, const PlainTextLayout::Piece &piece, const QTextLine &line, const QPointF &origin,
                                const QList<Paint> &paints) const
{
    p.setPen(m_color.value_or(DesignSystem::Colors::primary.resolve(palette())));
    line.draw(&p, origin);
    // The line's bounds in whole-text positions, used to compare against the ranges.
    const qsizetype lineStart = piece.start + line.textStart();
    const qsizetype lineEnd = lineStart + line.textLength();
    for (const Paint &paint : paints) {
        QRegion boxes;
        // Finds the first range that ends after the line start; this binary search needs each
        // class's ranges sorted by position.
        auto range = std::lower_bound(paint.ranges.cbegin(), paint.ranges.cend(), lineStart,
                                      [](const TextRange &r, qsizetype start) { return r.end() <= start; });
        for (; range != paint.ranges.cend() && range->location < lineEnd; ++range) {
            // cursorToX takes positions relative to the piece, so the piece start is subtracted.
            const qreal x1 = line.cursorToX(int(std::max(range->location, lineStart) - piece.start));
            const qreal x2 = line.cursorToX(int(std::min(range->end(), lineEnd) - piece.start));
            boxes += QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin).toAlignedRect();
        }
        if (boxes.isEmpty())
            continue;
        p.save();
        // Clipped to the boxes, the line is drawn again in the class's text colour, so only the
        // covered glyphs change colour.
        p.setClipRegion(boxes, Qt::IntersectClip);
        for (const QRect &box : boxes)
            p.fillRect(box, paint.background);
        p.setPen(paint.foreground);
        line.draw(&p, origin);
        p.restore();
    }
}

QString PlainTextView::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    // Empty when there is no selection or it is collapsed.
    if (from < 0 || to <= from)
        return {};
    return m_layout.text().mid(from, to - from);
}

void PlainTextView::selectAll()
{
    setSelection(0, m_layout.text().size());
}

void PlainTextView::clearSelection()
{
    if (m_anchor < 0 && m_cursor < 0)
        return;
    m_anchor = m_cursor = -1;
    selectionChanged(false);
}

void PlainTextView::setSelection(qsizetype anchor, qsizetype caret)
{
    // Clamping turns -1 into 0 and oversized positions into the text length.
    anchor = std::clamp<qsizetype>(anchor, 0, m_layout.text().size());
    caret = std::clamp<qsizetype>(caret, 0, m_layout.text().size());
    // An unchanged selection returns early, with no repaint or accessibility events.
    if (anchor == m_anchor && caret == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = caret;
    selectionChanged(false);
}

void PlainTextView::selectionChanged(bool offer)
{
    update();
    // Assistive tools are told about the caret and the selected span only while one is listening
    // and a caret exists.
    if (QAccessible::isActive() && m_cursor >= 0) {
        QAccessibleTextCursorEvent moved(this, int(m_cursor));
        QAccessible::updateAccessibility(&moved);
        QAccessibleTextSelectionEvent selected(this, int(std::min(m_anchor, m_cursor)), int(std::max(m_anchor, m_cursor)));
        QAccessible::updateAccessibility(&selected);
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString selected = selectedText();
    // offer is true only after a mouse release or a Shift move; the text then goes to the
    // clipboard's selection mode where that mode is supported.
    if (offer && !selected.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(selected, QClipboard::Selection);
}

qsizetype PlainTextView::movedCaret(const QKeyEvent &event) const
{
    const bool control = event.modifiers() & Qt::ControlModifier;
    // Control combines only with Home and End; any other Control key returns -1, which lets the
    // key pass to the parent.
    if (control && event.key() != Qt::Key_Home && event.key() != Qt::Key_End)
        return -1;
    const qsizetype at = m_cursor;
    const PlainTextLayout::Piece *piece = m_layout.pieceAt(at);
    // The line is invalid when the caret's piece has no layout yet; the line-based keys then leave
    // the caret where it is.
    const QTextLine line = piece && piece->layout ? piece->layout->lineForTextPosition(int(at - piece->start))
                                                  : QTextLine();
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!m_boundaries)
            m_boundaries.emplace(QTextBoundaryFinder::Grapheme, m_layout.text());
        m_boundaries->setPosition(at);
        const qsizetype to = event.key() == Qt::Key_Left ? m_boundaries->toPreviousBoundary()
                                                         : m_boundaries->toNextBoundary();
        // With no boundary further on, the caret stays where it is.
        return to < 0 ? at : to;
    }
    case Qt::Key_Home:
        if (control)
            return 0;
        // Home goes to the start of the visual line, including a wrapped one.
        return line.isValid() ? piece->start + line.textStart() : at;
    case Qt::Key_End: {
        if (control)
            return m_layout.text().size();
        if (!line.isValid())
            return at;
        qsizetype end = piece->start + line.textStart() + line.textLength();
        // A wrapped line ends before the space it broke at (the next line starts after it).
        if (line.lineNumber() + 1 < piece->layout->lineCount() && end > piece->start + line.textStart()
            && m_layout.text().at(end - 1).isSpace())
            --end;
        return end;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!line.isValid())
            return at;
        // Keeps the caret's x position so that vertical moves stay in the same column.
        const qreal x = line.cursorToX(int(at - piece->start));
        const bool up = event.key() == Qt::Key_Up;
        const int next = line.lineNumber() + (up ? -1 : 1);
        if (next >= 0 && next < piece->layout->lineCount())
            return piece->start + piece->layout->lineAt(next).xToCursor(x);
        // Into the piece before or after, when it is laid out; else to the start or the end.
        const auto &pieces = m_layout.pieces();
        // pieceAt returns a pointer into the layout's pieces vector, so subtracting the vector's
        // data pointer gives the piece's index.
        const auto index = piece - pieces.data();
        const qsizetype other = index + (up ? -1 : 1);
        if (other < 0 || other >= qsizetype(pieces.size()) || !pieces[size_t(other)].layout)
            return up ? 0 : m_layout.text().size();
        const PlainTextLayout::Piece &neighbour = pieces[size_t(other)];
        // Moving up enters the neighbouring piece's last line; moving down enters its first line.
        const QTextLine target = neighbour.layout->lineAt(up ? neighbour.layout->lineCount() - 1 : 0);
        return target.isValid() ? neighbour.start + target.xToCursor(x) : at;
    }
    default:
        return -1;
    }
}

void PlainTextView::revealCaret()
{
    // Uses the character before the caret when the caret sits at the text's end. Empty text asks
    // for -1, gets an empty box and returns.
    const QRect caret = characterRect(std::min(m_cursor, m_layout.text().size() - 1));
    if (caret.isEmpty())
        return;
    // Looks for the nearest enclosing scroll area whose content widget contains this view.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (area && area->widget() && area->widget()->isAncestorOf(this)) {
            const QPoint centre = mapTo(area->widget(), caret.center());
            // Scrolls so the caret's centre is visible, with a vertical margin of the caret's
            // height.
            area->ensureVisible(centre.x(), centre.y(), 0, caret.height());
            return;
        }
    }
}

void PlainTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const qsizetype position = positionAt(event->position());
    // Shift extends from the existing anchor; without one, the click starts a new selection.
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0;
    m_selecting = true;
    setSelection(extend ? m_anchor : position, position);
}

void PlainTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return QWidget::mouseMoveEvent(event);
    setSelection(m_anchor, positionAt(event->position()));
}

void PlainTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return QWidget::mouseReleaseEvent(event);
    m_selecting = false;
    // Offers the finished drag selection to the clipboard's selection mode.
    selectionChanged(true);
}

void PlainTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is the parents' (a message row switches between raw and rendered text); it
    // selects nothing here.
    event->accept();
}

void PlainTextView::keyPressEvent(QKeyEvent *event)
{
    // Copy with nothing selected falls through to the handling below.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // The caret moves from where a click put it; with Shift the selection follows it.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Keys move nothing until a click or a selection has placed the caret.
    const qsizetype to = m_cursor >= 0 && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)
                             ? movedCaret(*event)
                             : -1;
    if (to >= 0) {
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        setSelection(extend ? m_anchor : to, to);
        // Setting an unchanged selection does not call selectionChanged, so an extending move
        // offers the selection explicitly.
        if (extend)
            selectionChanged(true);
        revealCaret();
        event->accept();
        return;
    }
    // Keys not handled here go to the parent widgets.
    QWidget::keyPressEvent(event);
}

void PlainTextView::focusOutEvent(QFocusEvent *event)
{
    // Focus lost to a popup, such as a context menu, keeps the selection so its actions can still
    // use it.
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void PlainTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are resolved at paint time, so a palette change only needs a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
    if (event->type() == QEvent::FontChange) {
        const int before = m_layout.laidOutHeight();
        // A new font drops every layout and measure; one slice is laid out again right away when
        // possible.
        m_layout.setFont(font());
        if (m_layout.width() > 0 && isVisible())
            m_layout.layOutSome(sliceMs);
        heightMayHaveChanged(before);
    }
}

std::optional<QRectF> PlainTextView::rangeRect(const TextRange &range)
{
    // Rejects a view with no width and ranges outside the text.
    if (width() <= 0 || range.location < 0 || range.length < 0 || range.end() > m_layout.text().size())
        return std::nullopt;
    const int before = m_layout.laidOutHeight();
    // Moves the layout to the widget's width first, because the layout's rangeRect synchronously
    // lays out pieces up to the range at its own width.
    m_layout.restart(width());
    const std::optional<QRectF> found = m_layout.rangeRect(range);
    // Those synchronous layouts may have grown the height, which is announced here.
    heightMayHaveChanged(before);
    return found;
}

qsizetype PlainTextView::positionAt(const QPointF &point) const
{
    return m_layout.positionAt(point);
}

QRect PlainTextView::characterRect(qsizetype position) const
{
    return m_layout.characterRect(position);
}
