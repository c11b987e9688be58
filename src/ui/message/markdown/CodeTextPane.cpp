#include "ui/message/markdown/CodeTextPane.h"

#include "ui/design/Clipboard.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeTextPaneAccessible.h"
#include "ui/message/markdown/SafeTextDocument.h"
#include "ui/message/markdown/SidewaysScroller.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(CodeTextPane::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new CodeTextPaneAccessible(static_cast<CodeTextPane *>(object));
}

// Caret keys and what they do to the cursor; with the selecting variant the anchor stays.
struct CaretKey {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    QTextCursor::MoveOperation operation;
};

constexpr CaretKey caretKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, QTextCursor::NextCharacter},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, QTextCursor::NextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, QTextCursor::Down},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, QTextCursor::Up},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, QTextCursor::Start},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, QTextCursor::End},
};

// A format's font without the lines under, through or over the text, which leave the letters as they are.
QFont shapeOf(const QTextCharFormat &format)
{
    QFont font = format.font();
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setOverline(false);
    return font;
}

// Font with the weight and slant of style.
QFont restyled(QFont font, const QFont &style)
{
    font.setWeight(style.weight());
    font.setItalic(style.italic());
    return font;
}

// The font the code's plain text is laid out in, when its formats differ from it in colours, lines, weight
// and slant alone: the font laid out already when it is such a font (always, when there are no formats),
// else the lightest upright of theirs. None when they differ in more (another family or size).
std::optional<QFont> plainShape(const HighlightedCode &code, const QFont &laidOut)
{
    const auto differsFrom = [&code](const QFont &shape) {
        return std::any_of(code.formats.cbegin(), code.formats.cend(),
                           [&shape](const auto &range) { return restyled(shapeOf(range.format), shape) != shape; });
    };
    if (!differsFrom(laidOut))
        return laidOut;
    QFont shape = shapeOf(code.formats.first().format);
    for (const auto &range : code.formats) {
        const QFont font = shapeOf(range.format);
        if (std::pair(font.italic(), font.weight()) < std::pair(shape.italic(), shape.weight()))
            shape = font;
    }
    shape.setItalic(false);
    if (differsFrom(shape))
        return std::nullopt;
    return shape;
}

// Whether bold or italic stretches could take another place alone than within their line: a tab's stop
// depends on the whole line, and right-to-left text is ordered with the line around it. Code without such
// stretches draws every colour in the plain lines, right-to-left text too.
bool styledNeedLine(const HighlightedCode &code, const QFont &plainFont)
{
    bool styled = false;
    for (const auto &range : code.formats) {
        if (shapeOf(range.format) == plainFont)
            continue;
        if (QStringView(code.text).mid(range.start, range.length).contains(u'\t'))
            return true;
        styled = true;
    }
    return styled && std::any_of(code.text.cbegin(), code.text.cend(), [](QChar c) {
               switch (c.direction()) {
               case QChar::DirR:
               case QChar::DirAL:
               case QChar::DirRLE:
               case QChar::DirRLO:
               case QChar::DirRLI:
               case QChar::DirFSI:
               case QChar::DirAN:
                   return true;
               default:
                   return false;
               }
           });
}

// The glyphs of text shaped alone in font, placed with their baseline starting at origin; none when they take
// another width than width (where the plain text lies).
std::optional<QList<QGlyphRun>> shapedAlone(const QString &text, const QFont &font, qreal width, QPointF origin)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (std::abs(line.cursorToX(int(text.size())) - width) > 0.01)
        return std::nullopt;
    const QPointF shift = origin - QPointF(0, line.ascent());
    QList<QGlyphRun> runs = line.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &position : positions)
            position += shift;
        run.setPositions(positions);
    }
    return runs;
}

// The first of ranges sorted by offset that ends after offset.
QList<QTextLayout::FormatRange>::const_iterator rangeAfter(const QList<QTextLayout::FormatRange> &ranges, int offset)
{
    return std::partition_point(ranges.cbegin(), ranges.cend(),
                                [offset](const QTextLayout::FormatRange &range) { return range.start + range.length <= offset; });
}

// A stretch of a line's text drawn in one colour: offsets in its block.
struct ColourPiece {
    int from;
    int to;
    QBrush brush;
    QTextCharFormat format;
    const QList<QGlyphRun> *styled = nullptr; // bold or italic glyphs shaped on their own, placed in the block
};
using ColourPieces = QVarLengthArray<ColourPiece, 32>;

// Draws glyphs as laid out, with the lines under, through or over them that the format asks for.
void drawRun(QPainter &p, QPointF origin, QGlyphRun run, const ColourPiece &piece)
{
    run.setUnderline(piece.format.fontUnderline());
    run.setStrikeOut(piece.format.fontStrikeOut());
    run.setOverline(piece.format.fontOverline());
    if (p.pen().brush() != piece.brush)
        p.setPen(QPen(piece.brush, 0));
    p.drawGlyphRun(origin, run);
}

// The glyphs of one piece of a line, in its colour: the shapes laid out, only the colour is new.
void drawGlyphs(QPainter &p, const QTextLine &line, QPointF origin, const ColourPiece &piece)
{
    if (piece.styled) {
        for (const QGlyphRun &run : *piece.styled)
            drawRun(p, origin, run, piece);
        return;
    }
    if (piece.to <= piece.from)
        return;
    const QList<QGlyphRun> runs = line.glyphRuns(piece.from, piece.to - piece.from);
    for (const QGlyphRun &run : runs)
        drawRun(p, origin, run, piece);
}

// A line's pieces, each in its colour. Left to right, a piece's glyphs are those drawn before the x where
// the next piece begins: the line's glyphs are taken once and handed out in slices. Right-to-left text is
// drawn piece by piece. Spaces between words draw nothing. Bold or italic pieces draw their own glyphs.
void drawPieces(QPainter &p, const QTextLine &line, QPointF origin, QStringView blockText, const ColourPieces &pieces)
{
    if (pieces.isEmpty())
        return;
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (std::any_of(runs.cbegin(), runs.cend(), [](const QGlyphRun &run) { return run.flags().testFlag(QGlyphRun::RightToLeft); })) {
        for (const ColourPiece &piece : pieces)
            drawGlyphs(p, line, origin, piece);
        return;
    }
    QVarLengthArray<qreal, 32> ends; // where each piece's glyphs end, in the line
    for (const ColourPiece &piece : pieces)
        ends.append(line.cursorToX(piece.to) - 0.01);
    const auto blank = [&](const ColourPiece &piece) {
        const QTextCharFormat &format = piece.format;
        return !format.fontUnderline() && !format.fontStrikeOut() && !format.fontOverline()
               && blockText.mid(piece.from, piece.to - piece.from).trimmed().isEmpty();
    };
    for (const QGlyphRun &run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        qsizetype piece = 0;
        for (qsizetype start = 0; start < glyphs.size();) {
            while (piece + 1 < pieces.size() && positions[start].x() >= ends[piece])
                ++piece;
            const bool last = piece + 1 == pieces.size();
            qsizetype end = start + 1;
            while (end < glyphs.size() && (last || positions[end].x() < ends[piece]))
                ++end;
            if (!pieces[piece].styled && !blank(pieces[piece])) {
                QGlyphRun part = run;
                part.setRawData(glyphs.constData() + start, positions.constData() + start, int(end - start));
                drawRun(p, origin, part, pieces[piece]);
            }
            start = end;
        }
    }
    for (const ColourPiece &piece : pieces) {
        if (piece.styled)
            drawGlyphs(p, line, origin, piece);
    }
}

} // namespace

CodeTextPane::CodeTextPane(QWidget *parent)
    : QWidget(parent), m_document(new SafeTextDocument(this)), m_cursor(m_document)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(margin);
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    m_document->setDefaultTextOption(option);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString CodeTextPane::accessibleLabel() const
{
    return m_language.isEmpty() ? QStringLiteral("Code") : QStringLiteral("Code, %1").arg(m_language);
}

QColor CodeTextPane::colourAt(int offset) const
{
    QBrush brush;
    if (!m_colours.isEmpty()) {
        const auto range = rangeAfter(m_colours, offset);
        if (range != m_colours.cend() && range->start <= offset)
            brush = range->format.foreground();
    } else {
        const QTextBlock block = m_document->findBlock(offset);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().contains(offset))
                brush = it.fragment().charFormat().foreground();
        }
    }
    return brush.style() == Qt::NoBrush ? palette().color(QPalette::Text) : brush.color();
}

void CodeTextPane::setPlain(const QString &text, const QFont &font, const QColor &color)
{
    m_highlighted = false;
    m_colours.clear();
    m_styled.clear();
    if (palette().color(QPalette::Text) != color) {
        QPalette p = palette();
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    fillPlain(text, font);
    update(); // the same text may have had colours
}

void CodeTextPane::fillPlain(const QString &text, const QFont &font)
{
    // Streamed code comes here on every change: the font is set only when it changes.
    const bool sameFont = m_document->defaultFont() == font;
    if (!sameFont)
        m_document->setDefaultFont(font);
    if (m_documentPlain && sameFont && m_text == text && !m_document->isEmpty())
        return;
    // Code that grew at its end keeps the lines it had: only the new ones are laid out. A carriage return
    // at the end could pair with a line feed that follows and become one line break.
    if (m_documentPlain && sameFont && !m_text.isEmpty() && text.startsWith(m_text) && !m_text.endsWith(u'\r')) {
        QTextCursor end(m_document);
        end.movePosition(QTextCursor::End);
        edit(end, [added = QStringView(text).mid(m_text.size())](QTextCursor &cursor) { cursor.insertText(added.toString()); },
             selection());
    } else {
        rebuild([&text](QTextCursor &cursor) { cursor.insertText(text); });
    }
    m_documentPlain = true;
    m_text = text;
}

void CodeTextPane::setHighlighted(const HighlightedCode &code)
{
    m_highlighted = true;
    m_colours.clear();
    m_styled.clear();
    // A carriage return and line feed are one line break in the document: offsets would no longer match.
    const std::optional<QFont> shape = code.text.contains(u'\r') ? std::nullopt : plainShape(code, m_document->defaultFont());
    // The plain text laid out takes its colours when painted: bold or italic stretches, shaped on their own,
    // are drawn in their place when they take as much room as the plain text.
    if (shape && !styledNeedLine(code, *shape)) {
        fillPlain(code.text, *shape);
        if (shapeStyled(code.formats, *shape)) {
            m_colours = code.formats;
            update();
            return;
        }
    }
    // Colours that change the letters' widths are laid out with them.
    rebuild([&code](QTextCursor &cursor) {
        // Text between the ranges is plain, not in the format inserted before it.
        int covered = 0;
        for (const auto &range : code.formats) {
            if (range.start > covered)
                cursor.insertText(code.text.mid(covered, range.start - covered), {});
            cursor.insertText(code.text.mid(range.start, range.length), range.format);
            covered = range.start + range.length;
        }
        if (covered < code.text.size())
            cursor.insertText(code.text.mid(covered), {});
    });
    m_documentPlain = false;
    m_text = code.text;
}

bool CodeTextPane::shapeStyled(const QList<QTextLayout::FormatRange> &formats, const QFont &plainFont)
{
    for (const auto &range : formats) {
        const QFont font = shapeOf(range.format);
        if (font == plainFont)
            continue;
        const int rangeEnd = range.start + range.length;
        for (int from = range.start; from < rangeEnd;) {
            const QTextBlock block = m_document->findBlock(from);
            const QTextLayout *lines = block.layout();
            const int blockStart = block.position();
            const QTextLine line = lines ? lines->lineForTextPosition(from - blockStart) : QTextLine();
            if (!line.isValid()) {
                from = blockStart + block.length();
                continue;
            }
            const int lineEnd = blockStart + line.textStart() + line.textLength();
            const int to = std::min(rangeEnd, lineEnd);
            if (to > from) {
                const qreal x = line.cursorToX(from - blockStart);
                std::optional<QList<QGlyphRun>> glyphs = shapedAlone(m_text.mid(from, to - from), font,
                                                                     line.cursorToX(to - blockStart) - x,
                                                                     QPointF(x, line.y() + line.ascent()));
                if (!glyphs) {
                    m_styled.clear();
                    return false;
                }
                m_styled.append({from, std::move(*glyphs)});
            }
            if (to < lineEnd)
                break;
            from = line.lineNumber() + 1 < lines->lineCount() ? lineEnd : blockStart + block.length();
        }
    }
    return true;
}

void CodeTextPane::rebuild(const std::function<void(QTextCursor &)> &fill)
{
    const QPair<int, int> kept = selection();
    // A pane made just now (a block made again as it is scrolled back to) has nothing to clear: clearing
    // resets the whole document, about a tenth of what filling and laying out a block costs.
    if (!m_document->isEmpty())
        m_document->clear();
    edit(QTextCursor(m_document), fill, kept);
}

void CodeTextPane::edit(QTextCursor cursor, const std::function<void(QTextCursor &)> &fill, QPair<int, int> kept)
{
    const QTextBlock from = cursor.block();
    cursor.beginEditBlock();
    fill(cursor);
    // Lines keep their shaped glyphs: otherwise every paint shapes the text again, and text shaping is
    // most of what drawing code costs.
    for (QTextBlock block = from; block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    cursor.endEditBlock();
    // The layout of a document without a width never wraps: its size is the code's own.
    const QSizeF size = m_document->size();
    m_size = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    m_cursor = QTextCursor(m_document);
    placeCursor(kept.first, kept.second);
    updateGeometry();
    update();
}

void CodeTextPane::setSelection(int anchor, int position)
{
    placeCursor(anchor, position);
    caretMoved();
}

void CodeTextPane::placeCursor(int anchor, int position)
{
    const int end = m_document->characterCount() - 1;
    m_cursor.setPosition(std::clamp(anchor, 0, end));
    m_cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
}

void CodeTextPane::selectAll()
{
    m_cursor.select(QTextCursor::Document);
    selectionChanged();
}

QString CodeTextPane::selectedText() const
{
    // A fragment's plain text has line breaks and plain spaces where the cursor's own text has separators.
    return m_cursor.selection().toPlainText();
}

void CodeTextPane::copy() const
{
    if (m_cursor.hasSelection())
        Clipboard::copyText(selectedText());
}

void CodeTextPane::selectionChanged()
{
    // Like other X11 applications, a selection made is offered as the primary selection.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_cursor.hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    caretMoved();
}

void CodeTextPane::caretMoved()
{
    update();
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent caret(this, m_cursor.position());
    QAccessible::updateAccessibility(&caret);
    QAccessibleTextSelectionEvent selection(this, m_cursor.selectionStart(), m_cursor.selectionEnd());
    QAccessible::updateAccessibility(&selection);
}

QSize CodeTextPane::sizeHint() const
{
    return m_size;
}

QSize CodeTextPane::minimumSizeHint() const
{
    return m_size;
}

int CodeTextPane::offsetAt(const QPointF &point) const
{
    const int position = m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    return position < 0 ? m_document->characterCount() - 1 : position;
}

QRect CodeTextPane::characterRect(int offset) const
{
    const QTextBlock block = m_document->findBlock(std::clamp(offset, 0, m_document->characterCount() - 1));
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const int inBlock = offset - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return {};
    const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
    return QRectF(origin.x() + line.cursorToX(inBlock), origin.y() + line.y(), 1, line.height()).toAlignedRect();
}

void CodeTextPane::reveal(int start, int end)
{
    SidewaysScroller::reveal(this, characterRect(start) | characterRect(end));
}

void CodeTextPane::revealCaret()
{
    reveal(m_cursor.position(), m_cursor.position());
}

void CodeTextPane::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setClipRect(event->rect());
    if (!m_colours.isEmpty())
        return paintColoured(p, event->rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = event->rect();
    context.palette = palette();
    if (hasFocus())
        context.cursorPosition = m_cursor.position();
    if (m_cursor.hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_cursor;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&p, context);
}

void CodeTextPane::paintColoured(QPainter &p, const QRect &clip)
{
    const QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush plain = palette().brush(QPalette::Text);
    const int selectionStart = m_cursor.selectionStart();
    const int selectionEnd = m_cursor.selectionEnd();
    for (QTextBlock block = m_document->findBlock(offsetAt(QPointF(0, clip.top()))); block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > clip.bottom())
            break;
        if (bounds.bottom() < clip.top())
            continue;
        const QTextLayout *lines = block.layout();
        const int blockStart = block.position();
        const QStringView blockText = QStringView(m_text).mid(blockStart, block.length() - 1);
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int lineStart = blockStart + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const auto xAt = [&](int offset) { return bounds.left() + line.cursorToX(offset - blockStart); };
            const auto first = rangeAfter(m_colours, lineStart);
            // The line in pieces of one colour each, by offset in the block: the text between ranges is plain.
            ColourPieces pieces;
            const auto addPiece = [&](int from, int to, const QBrush &brush, const QTextCharFormat &format) {
                if (from >= to)
                    return;
                const auto styled = std::partition_point(m_styled.cbegin(), m_styled.cend(),
                                                         [from](const StyledRun &run) { return run.start < from; });
                pieces.append({from - blockStart, to - blockStart, brush.style() == Qt::NoBrush ? plain : brush, format,
                               styled != m_styled.cend() && styled->start == from ? &styled->glyphs : nullptr});
            };
            int covered = lineStart;
            for (auto range = first; range != m_colours.cend() && range->start < lineEnd; ++range) {
                const int from = std::max(range->start, lineStart);
                addPiece(covered, from, plain, {});
                covered = std::min(range->start + range->length, lineEnd);
                addPiece(from, covered, range->format.foreground(), range->format);
                if (range->format.background().style() != Qt::NoBrush) {
                    p.fillRect(QRectF(QPointF(xAt(from), bounds.top() + line.y()),
                                      QPointF(xAt(covered), bounds.top() + line.y() + line.height())),
                               range->format.background());
                }
            }
            addPiece(covered, lineEnd, plain, {});
            drawPieces(p, line, bounds.topLeft(), blockText, pieces);
            // The selection over the colours, with the line break it takes in as a space's width: the line
            // drawn again within it, in the selection's colour.
            if (selectionStart < selectionEnd && selectionStart <= lineEnd && selectionEnd > lineStart) {
                const int from = std::max(selectionStart, lineStart);
                const int to = std::min(selectionEnd, lineEnd);
                const bool lineBreak = selectionEnd > lineEnd && i == lines->lineCount() - 1 && block.next().isValid();
                const qreal breakWidth = lineBreak ? QFontMetricsF(m_document->defaultFont()).horizontalAdvance(u' ') : 0;
                // Whole pixels, as Qt's own text layouts fill a selection.
                const QRect area = QRectF(QPointF(xAt(from), bounds.top() + line.y()),
                                          QPointF(xAt(to) + breakWidth, bounds.top() + line.y() + line.height()))
                                       .toAlignedRect();
                p.fillRect(area, palette().brush(group, QPalette::Highlight));
                p.save();
                p.setClipRect(area, Qt::IntersectClip);
                for (ColourPiece &piece : pieces)
                    piece.brush = palette().brush(group, QPalette::HighlightedText);
                drawPieces(p, line, bounds.topLeft(), blockText, pieces);
                p.restore();
            }
        }
        const int caret = m_cursor.position();
        if (hasFocus() && caret >= blockStart && caret < blockStart + block.length()) {
            p.setPen(QPen(plain, 0));
            lines->drawCursor(&p, bounds.topLeft() - lines->position(), caret - blockStart);
        }
    }
}

void CodeTextPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int position = offsetAt(event->position());
    const bool tripleClick = m_lastDoubleClick >= 0
                             && qint64(event->timestamp()) - m_lastDoubleClick < QApplication::doubleClickInterval()
                             && (event->position() - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    m_lastDoubleClick = -1;
    if (tripleClick) {
        // The whole line with its line break, as text editors select it.
        m_cursor.setPosition(position);
        m_cursor.movePosition(QTextCursor::StartOfBlock);
        m_cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        m_cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        selectionChanged();
        return;
    }
    m_cursor.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    m_dragging = true;
    caretMoved();
}

void CodeTextPane::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    m_cursor.setPosition(offsetAt(event->position()), QTextCursor::KeepAnchor);
    // Dragging past the visible edge brings the code along.
    SidewaysScroller::reveal(this, QRect(event->position().toPoint(), QSize(1, 1)));
    caretMoved();
}

void CodeTextPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    selectionChanged();
}

void CodeTextPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_cursor.setPosition(offsetAt(event->position()));
    m_cursor.select(QTextCursor::WordUnderCursor);
    m_dragging = false;
    m_lastDoubleClick = qint64(event->timestamp());
    m_doubleClickAt = event->position();
    selectionChanged();
}

void CodeTextPane::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    for (const CaretKey &key : caretKeys) {
        const bool select = event == key.select;
        if (!select && event != key.move)
            continue;
        m_cursor.movePosition(key.operation, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        revealCaret();
        if (select)
            selectionChanged();
        else
            caretMoved();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CodeTextPane::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(QStringLiteral("Copy"), this, &CodeTextPane::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_cursor.hasSelection());
    menu->addAction(QStringLiteral("Select All"), this, &CodeTextPane::selectAll)->setShortcut(QKeySequence::SelectAll);
    menu->popup(event->globalPos());
}

void CodeTextPane::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    focusChangedInBlock();
}

void CodeTextPane::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
    focusChangedInBlock();
}

void CodeTextPane::focusChangedInBlock()
{
    // The block around draws the outline that shows the keyboard is here.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *block = qobject_cast<CodeBlockView *>(ancestor)) {
            block->codeFocusChanged();
            return;
        }
    }
}

void CodeTextPane::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
