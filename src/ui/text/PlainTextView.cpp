#include "ui/text/PlainTextView.h"

#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// What the layout draws for a stretch of the text: every line feed becomes a line separator, and
// the carriage return of a CR LF pair draws nothing. One code unit stays one code unit.
QString displayText(QStringView text)
{
    QString display = text.toString();
    for (qsizetype i = 0; i < display.size(); ++i) {
        if (display[i] == u'\n')
            display[i] = QChar::LineSeparator;
        else if (display[i] == u'\r')
            display[i] = i + 1 < display.size() && text[i + 1] == u'\n' ? QChar(0x200B) : QChar(QChar::LineSeparator);
    }
    return display;
}

}

PlainTextView::PlainTextView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Message text"));
    setCursor(Qt::IBeamCursor);
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(0);
    connect(&m_layoutTimer, &QTimer::timeout, this, &PlainTextView::continueLayout);
    m_pieces.push_back({0, 0, nullptr, 0, 0});
}

PlainTextView::~PlainTextView() = default;

QColor PlainTextView::currentMarkBackground(bool dark)
{
    return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

QColor PlainTextView::currentMarkForeground()
{
    return Qt::black;
}

std::vector<std::pair<qsizetype, qsizetype>> PlainTextView::cut(const QString &text)
{
    // Whole lines, grouped up to pieceSize; a longer line is cut on its own. A line feed between two
    // pieces belongs to neither.
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (true) {
        qsizetype end = -1;
        qsizetype scan = start;
        while (true) {
            const qsizetype newline = text.indexOf(u'\n', scan);
            const qsizetype lineEnd = newline < 0 ? n : newline;
            if (lineEnd - start > pieceSize)
                break;
            end = lineEnd;
            if (newline < 0)
                break;
            scan = newline + 1;
        }
        if (end < 0) {
            qsizetype cutAt = start + pieceSize;
            if (text[cutAt].isLowSurrogate())
                --cutAt;
            pieces.emplace_back(start, cutAt - start);
            start = cutAt;
            continue;
        }
        pieces.emplace_back(start, end - start);
        if (end >= n)
            break;
        start = end + 1;
    }
    return pieces;
}

void PlainTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    const int before = laidOutHeight();
    qsizetype common = 0;
    const qsizetype limit = std::min(text.size(), m_text.size());
    while (common < limit && text[common] == m_text[common])
        ++common;
    std::vector<Piece> old = std::move(m_pieces);
    m_pieces.clear();
    for (const auto &[start, length] : cut(text)) {
        Piece piece{start, length, nullptr, 0, 0};
        const size_t i = m_pieces.size();
        const bool kept = i < old.size() && old[i].start == start && old[i].length == length && start + length <= common;
        if (kept) {
            piece.layout = std::move(old[i].layout);
            piece.height = old[i].height;
        }
        for (Measure &measure : m_measures) {
            if (measure.heights.size() <= i)
                measure.heights.resize(i + 1, -1);
            if (!kept)
                measure.heights[i] = -1;
        }
        m_pieces.push_back(std::move(piece));
    }
    for (Measure &measure : m_measures)
        measure.heights.resize(m_pieces.size(), -1);
    m_text = text;
    m_boundaries.reset();
    m_anchor = std::min(m_anchor, text.size());
    m_cursor = std::min(m_cursor, text.size());
    m_marksResolved = false;
    if (isVisible() && m_width > 0)
        layOutSome(sliceMs);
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
    if (position == 0 || position == m_text.size())
        return true;
    if (!m_boundaries)
        m_boundaries.emplace(QTextBoundaryFinder::Grapheme, m_text);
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
    m_marksResolved = true;
    m_marks.clear();
    for (const TextRange &range : std::as_const(m_ranges)) {
        if (range.location < 0 || range.length <= 0 || range.end() > m_text.size())
            continue;
        if (!isBoundary(range.location) || !isBoundary(range.end()))
            continue;
        const bool current = m_currentRange && *m_currentRange == range;
        m_marks.append({range, current});
    }
}

std::unique_ptr<QTextLayout> PlainTextView::layOutText(qsizetype start, qsizetype length, int width,
                                                        qreal *height) const
{
    const QFont &font = this->font();
    auto layout = std::make_unique<QTextLayout>(displayText(QStringView(m_text).mid(start, length)), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(u' ') * 8);
    layout->setTextOption(option);
    // Without the glyph cache the shaped text (some 35 bytes a character) is let go once the lines are
    // broken: the lines alone say where the text goes. A piece keeps its shaped text from its first paint
    // on, so measuring or laying out a long conversation ahead holds no more than its line breaks.
    layout->beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    *height = y;
    return layout;
}

void PlainTextView::layOutPiece(Piece &piece) const
{
    piece.layout = layOutText(piece.start, piece.length, m_width, &piece.height);
}

PlainTextView::Measure &PlainTextView::measureFor(int width) const
{
    auto found = std::find_if(m_measures.begin(), m_measures.end(), [width](const Measure &m) { return m.width == width; });
    if (found == m_measures.end()) {
        if (m_measures.size() < maxMeasures) {
            found = m_measures.insert(m_measures.end(), Measure{});
        } else {
            found = std::min_element(m_measures.begin(), m_measures.end(),
                                     [](const Measure &a, const Measure &b) { return a.use < b.use; });
        }
        *found = Measure{width, std::vector<qreal>(m_pieces.size(), -1), 0};
    }
    found->use = ++m_measureClock;
    return *found;
}

bool PlainTextView::measureSome(Measure &measure, int budgetMs) const
{
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        if (measure.heights[i] >= 0)
            continue;
        if (!first && clock.elapsed() >= budgetMs)
            return false;
        layOutText(m_pieces[i].start, m_pieces[i].length, measure.width, &measure.heights[i]);
        first = false;
    }
    return true;
}

int PlainTextView::measuredHeight(const Measure &measure) const
{
    // Pieces not measured yet count with their height at the widget's own width, when known.
    qreal height = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        height += measure.heights[i] >= 0 ? measure.heights[i] : (m_pieces[i].layout ? m_pieces[i].height : 0);
    return int(std::ceil(height));
}

bool PlainTextView::isMeasured(const Measure &measure) const
{
    return std::all_of(measure.heights.begin(), measure.heights.end(), [](qreal h) { return h >= 0; });
}

bool PlainTextView::measuresPending() const
{
    return std::any_of(m_measures.begin(), m_measures.end(), [this](const Measure &m) { return !isMeasured(m); });
}

bool PlainTextView::layOutSome(int budgetMs) const
{
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    qreal top = 0;
    for (Piece &piece : m_pieces) {
        if (!piece.layout) {
            if (!first && clock.elapsed() >= budgetMs)
                return false;
            layOutPiece(piece);
            first = false;
        }
        piece.top = top;
        top += piece.height;
    }
    return true;
}

void PlainTextView::restartLayout(int width) const
{
    if (width == m_width)
        return;
    // The heights at the width given up stay known; the new width is no longer measured on the side.
    if (m_width > 0 && laidOutCount() == qsizetype(m_pieces.size())) {
        Measure &kept = measureFor(m_width);
        for (size_t i = 0; i < m_pieces.size(); ++i)
            kept.heights[i] = m_pieces[i].height;
    }
    std::erase_if(m_measures, [width](const Measure &m) { return m.width == width; });
    m_width = width;
    for (Piece &piece : m_pieces)
        piece.layout.reset();
}

void PlainTextView::continueLayout()
{
    const int before = laidOutHeight();
    if (!layOutSome(sliceMs))
        return heightMayHaveChanged(before);
    // The own width is done; then the other widths the layout asked about, and the layout asks again
    // once one of them is complete.
    for (Measure &measure : m_measures) {
        if (isMeasured(measure))
            continue;
        if (measureSome(measure, sliceMs)) {
            updateGeometry();
            Q_EMIT heightChanged();
        }
        break;
    }
    heightMayHaveChanged(before);
}

qsizetype PlainTextView::laidOutCount() const
{
    qsizetype count = 0;
    while (count < qsizetype(m_pieces.size()) && m_pieces[count].layout)
        ++count;
    return count;
}

int PlainTextView::laidOutHeight() const
{
    const qsizetype count = laidOutCount();
    if (count == 0)
        return 0;
    const Piece &last = m_pieces[count - 1];
    return int(std::ceil(last.top + last.height));
}

void PlainTextView::heightMayHaveChanged(int before)
{
    if ((laidOutCount() < qsizetype(m_pieces.size()) || measuresPending()) && m_width > 0 && isVisible())
        m_layoutTimer.start();
    if (laidOutHeight() != before) {
        updateGeometry();
        Q_EMIT heightChanged();
    }
    update();
}

bool PlainTextView::prepare(int width, int budgetMs)
{
    if (width <= 0)
        return false;
    if (width != m_width)
        restartLayout(width);
    return layOutSome(budgetMs);
}

bool PlainTextView::isLaidOut(int width) const
{
    return width == m_width && laidOutCount() == qsizetype(m_pieces.size());
}

int PlainTextView::heightForWidth(int width) const
{
    if (width <= 0)
        return 0;
    if (width != m_width && m_width > 0 && width != this->width()) {
        Measure &measure = measureFor(width);
        if (!measureSome(measure, sliceMs))
            m_layoutTimer.start();
        return measuredHeight(measure);
    }
    if (width != m_width)
        restartLayout(width);
    if (laidOutCount() < qsizetype(m_pieces.size()) && !layOutSome(sliceMs))
        m_layoutTimer.start();
    return laidOutHeight();
}

QSize PlainTextView::sizeHint() const
{
    // The layout at the current width, if any; never a fresh layout at a passing width.
    return {width(), width() == m_width ? laidOutHeight() : 0};
}

QSize PlainTextView::minimumSizeHint() const
{
    return {0, 0};
}

void PlainTextView::resizeEvent(QResizeEvent *)
{
    if (width() == m_width)
        return;
    const int before = laidOutHeight();
    restartLayout(width());
    layOutSome(sliceMs);
    heightMayHaveChanged(before);
}

void PlainTextView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Laid out only while shown: what was left when it was hidden (or sized before it showed) goes on.
    if (m_width > 0 && (laidOutCount() < qsizetype(m_pieces.size()) || measuresPending()))
        m_layoutTimer.start();
}

void PlainTextView::paintEvent(QPaintEvent *event)
{
    if (m_width != width() && width() > 0) {
        restartLayout(width());
        layOutSome(sliceMs);
    }
    QPainter p(this);
    const QRectF clip = event->rect();
    const QList<Paint> paints = paintsOf(palette());
    for (const Piece &piece : m_pieces) {
        if (!piece.layout)
            break;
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
            if (line.y() + line.height() + piece.top >= clip.top())
                paintLine(p, piece, line, origin, paints);
        }
    }
    // The caret, while the keyboard is here.
    if (hasFocus() && m_cursor >= 0) {
        if (const Piece *piece = pieceAt(m_cursor); piece && piece->layout) {
            p.setPen(m_color.value_or(DesignSystem::Colors::primary.resolve(palette())));
            piece->layout->drawCursor(&p, QPointF(0, piece->top), int(m_cursor - piece->start), 1);
        }
    }
}

const PlainTextView::Piece *PlainTextView::pieceAt(qsizetype position) const
{
    auto after = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), position,
                                  [](qsizetype at, const Piece &piece) { return at < piece.start; });
    if (after == m_pieces.cbegin())
        return nullptr;
    const Piece &piece = *std::prev(after);
    return position <= piece.start + piece.length ? &piece : nullptr;
}

QRect PlainTextView::characterRect(qsizetype position) const
{
    const Piece *piece = pieceAt(position);
    if (!piece || !piece->layout || position >= m_text.size())
        return {};
    const int at = int(position - piece->start);
    const QTextLine line = piece->layout->lineForTextPosition(at);
    if (!line.isValid())
        return {};
    const qreal x1 = line.cursorToX(at);
    const qreal x2 = at < piece->length ? line.cursorToX(at + 1) : x1;
    const qreal left = std::min(x1, x2);
    return QRectF(left, piece->top + line.y(), std::max<qreal>(std::abs(x2 - x1), 1), line.height()).toAlignedRect();
}

// The marks and the selection, each class in its colours: the other matches, the current one, the
// selection on top.
QList<PlainTextView::Paint> PlainTextView::paintsOf(const QPalette &palette) const
{
    const QColor selectionBackground = palette.color(QPalette::Highlight);
    const QColor selectionForeground = palette.color(QPalette::HighlightedText);
    Paint others{selectionBackground, selectionForeground, {}};
    Paint current{currentMarkBackground(Appearance::isDark(palette)), currentMarkForeground(), {}};
    for (const Mark &mark : drawnMarks())
        (mark.current ? current : others).ranges.append(mark.range);
    Paint selection{selectionBackground, selectionForeground, {}};
    const qsizetype selectionStart = std::min(m_anchor, m_cursor);
    const qsizetype selectionEnd = std::max(m_anchor, m_cursor);
    if (selectionStart >= 0 && selectionEnd > selectionStart)
        selection.ranges.append({selectionStart, selectionEnd - selectionStart});
    return {others, current, selection};
}

// One line: the text once, then each class of marks drawn again inside its own boxes, so that a line
// costs a few draws however many matches it holds.
void PlainTextView::paintLine(QPainter &p, const Piece &piece, const QTextLine &line, const QPointF &origin,
                                const QList<Paint> &paints) const
{
    p.setPen(m_color.value_or(DesignSystem::Colors::primary.resolve(palette())));
    line.draw(&p, origin);
    const qsizetype lineStart = piece.start + line.textStart();
    const qsizetype lineEnd = lineStart + line.textLength();
    for (const Paint &paint : paints) {
        QRegion boxes;
        auto range = std::lower_bound(paint.ranges.cbegin(), paint.ranges.cend(), lineStart,
                                      [](const TextRange &r, qsizetype start) { return r.end() <= start; });
        for (; range != paint.ranges.cend() && range->location < lineEnd; ++range) {
            const qreal x1 = line.cursorToX(int(std::max(range->location, lineStart) - piece.start));
            const qreal x2 = line.cursorToX(int(std::min(range->end(), lineEnd) - piece.start));
            boxes += QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin).toAlignedRect();
        }
        if (boxes.isEmpty())
            continue;
        p.save();
        p.setClipRegion(boxes, Qt::IntersectClip);
        for (const QRect &box : boxes)
            p.fillRect(box, paint.background);
        p.setPen(paint.foreground);
        line.draw(&p, origin);
        p.restore();
    }
}

qsizetype PlainTextView::positionAt(const QPointF &point) const
{
    const Piece *found = nullptr;
    for (const Piece &piece : m_pieces) {
        if (!piece.layout)
            break;
        found = &piece;
        if (point.y() < piece.top + piece.height)
            break;
    }
    if (!found)
        return 0;
    const QTextLayout &layout = *found->layout;
    const qreal y = point.y() - found->top;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (y < line.y() + line.height() || i == layout.lineCount() - 1)
            return found->start + std::min<qsizetype>(line.xToCursor(point.x()), found->length);
    }
    return found->start;
}

QString PlainTextView::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    if (from < 0 || to <= from)
        return {};
    return m_text.mid(from, to - from);
}

void PlainTextView::selectAll()
{
    setSelection(0, m_text.size());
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
    anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    caret = std::clamp<qsizetype>(caret, 0, m_text.size());
    if (anchor == m_anchor && caret == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = caret;
    selectionChanged(false);
}

void PlainTextView::selectionChanged(bool offer)
{
    update();
    if (QAccessible::isActive() && m_cursor >= 0) {
        QAccessibleTextCursorEvent moved(this, int(m_cursor));
        QAccessible::updateAccessibility(&moved);
        QAccessibleTextSelectionEvent selected(this, int(std::min(m_anchor, m_cursor)), int(std::max(m_anchor, m_cursor)));
        QAccessible::updateAccessibility(&selected);
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString selected = selectedText();
    if (offer && !selected.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(selected, QClipboard::Selection);
}

qsizetype PlainTextView::movedCaret(const QKeyEvent &event) const
{
    const bool control = event.modifiers() & Qt::ControlModifier;
    if (control && event.key() != Qt::Key_Home && event.key() != Qt::Key_End)
        return -1;
    const qsizetype at = m_cursor;
    const Piece *piece = pieceAt(at);
    const QTextLine line = piece && piece->layout ? piece->layout->lineForTextPosition(int(at - piece->start))
                                                  : QTextLine();
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!m_boundaries)
            m_boundaries.emplace(QTextBoundaryFinder::Grapheme, m_text);
        m_boundaries->setPosition(at);
        const qsizetype to = event.key() == Qt::Key_Left ? m_boundaries->toPreviousBoundary()
                                                         : m_boundaries->toNextBoundary();
        return to < 0 ? at : to;
    }
    case Qt::Key_Home:
        if (control)
            return 0;
        return line.isValid() ? piece->start + line.textStart() : at;
    case Qt::Key_End: {
        if (control)
            return m_text.size();
        if (!line.isValid())
            return at;
        qsizetype end = piece->start + line.textStart() + line.textLength();
        // A wrapped line ends before the space it broke at (the next line starts after it).
        if (line.lineNumber() + 1 < piece->layout->lineCount() && end > piece->start + line.textStart()
            && m_text.at(end - 1).isSpace())
            --end;
        return end;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!line.isValid())
            return at;
        const qreal x = line.cursorToX(int(at - piece->start));
        const bool up = event.key() == Qt::Key_Up;
        const int next = line.lineNumber() + (up ? -1 : 1);
        if (next >= 0 && next < piece->layout->lineCount())
            return piece->start + piece->layout->lineAt(next).xToCursor(x);
        // Into the piece before or after, when it is laid out; else to the start or the end.
        const auto index = piece - m_pieces.data();
        const qsizetype other = index + (up ? -1 : 1);
        if (other < 0 || other >= qsizetype(m_pieces.size()) || !m_pieces[size_t(other)].layout)
            return up ? 0 : m_text.size();
        const Piece &neighbour = m_pieces[size_t(other)];
        const QTextLine target = neighbour.layout->lineAt(up ? neighbour.layout->lineCount() - 1 : 0);
        return target.isValid() ? neighbour.start + target.xToCursor(x) : at;
    }
    default:
        return -1;
    }
}

void PlainTextView::revealCaret()
{
    const QRect caret = characterRect(std::min(m_cursor, m_text.size() - 1));
    if (caret.isEmpty())
        return;
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (area && area->widget() && area->widget()->isAncestorOf(this)) {
            const QPoint centre = mapTo(area->widget(), caret.center());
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
    const qsizetype to = m_cursor >= 0 && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)
                             ? movedCaret(*event)
                             : -1;
    if (to >= 0) {
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        setSelection(extend ? m_anchor : to, to);
        if (extend)
            selectionChanged(true);
        revealCaret();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlainTextView::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void PlainTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
    if (event->type() == QEvent::FontChange) {
        // Every height known was measured in the old font.
        const int before = laidOutHeight();
        m_measures.clear();
        const int width = m_width;
        m_width = -1;
        for (Piece &piece : m_pieces)
            piece.layout.reset();
        if (width > 0) {
            restartLayout(width);
            if (isVisible())
                layOutSome(sliceMs);
        }
        heightMayHaveChanged(before);
    }
}

std::optional<QRectF> PlainTextView::rangeRect(const TextRange &range)
{
    if (width() <= 0 || range.location < 0 || range.length < 0 || range.end() > m_text.size())
        return std::nullopt;
    const int before = laidOutHeight();
    if (width() != m_width)
        restartLayout(width());
    std::optional<QRectF> found;
    qreal top = 0;
    for (Piece &piece : m_pieces) {
        // Pieces are laid out in order, each placed under the one before.
        if (!piece.layout)
            layOutPiece(piece);
        piece.top = top;
        top += piece.height;
        const qsizetype pieceEnd = piece.start + piece.length;
        const qsizetype from = std::max(range.location, piece.start) - piece.start;
        const qsizetype to = std::min(range.end(), pieceEnd) - piece.start;
        if (from <= to && from <= piece.length && (from < to || range.length == 0)) {
            const QTextLayout &layout = *piece.layout;
            const QTextLine first = layout.lineForTextPosition(int(from));
            const QTextLine last = layout.lineForTextPosition(int(std::max(from, to - 1)));
            if (first.isValid() && last.isValid()) {
                const bool oneLine = first.lineNumber() == last.lineNumber();
                const qreal left = oneLine ? first.cursorToX(int(from)) : 0;
                const qreal right = oneLine ? last.cursorToX(int(to)) : qreal(m_width);
                const QRectF part(QPointF(std::min(left, right), piece.top + first.y()),
                                  QPointF(std::max(left, right), piece.top + last.y() + last.height()));
                found = found ? found->united(part) : part;
            }
        }
        if (pieceEnd >= range.end())
            break;
    }
    heightMayHaveChanged(before);
    return found;
}
