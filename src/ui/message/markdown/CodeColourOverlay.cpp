#include "ui/message/markdown/CodeColourOverlay.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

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

std::optional<QFont> CodeColourOverlay::plainShape(const HighlightedCode &code, const QFont &laidOut)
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

bool CodeColourOverlay::styledNeedLine(const HighlightedCode &code, const QFont &plainFont)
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

bool CodeColourOverlay::take(const QList<QTextLayout::FormatRange> &formats, const QTextDocument &document,
                             const QString &text, const QFont &plainFont)
{
    clear();
    for (const auto &range : formats) {
        const QFont font = shapeOf(range.format);
        if (font == plainFont)
            continue;
        const int rangeEnd = range.start + range.length;
        for (int from = range.start; from < rangeEnd;) {
            const QTextBlock block = document.findBlock(from);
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
                std::optional<QList<QGlyphRun>> glyphs = shapedAlone(text.mid(from, to - from), font,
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
    m_colours = formats;
    return true;
}

void CodeColourOverlay::clear()
{
    m_colours.clear();
    m_styled.clear();
}

QBrush CodeColourOverlay::brushAt(int offset) const
{
    const auto range = rangeAfter(m_colours, offset);
    if (range != m_colours.cend() && range->start <= offset)
        return range->format.foreground();
    return {};
}

void CodeColourOverlay::paint(QPainter &p, const QTextDocument &document, const QString &text, const QRect &clip,
                              const QPalette &palette, const Selection &selection) const
{
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    const QPalette::ColorGroup group = selection.group;
    const QBrush plain = palette.brush(QPalette::Text);
    const int selectionStart = selection.start;
    const int selectionEnd = selection.end;
    // From the block at the top of clip (the last one when clip lies below the text).
    const int top = layout->hitTest(QPointF(0, clip.top()), Qt::FuzzyHit);
    for (QTextBlock block = document.findBlock(top < 0 ? document.characterCount() - 1 : top); block.isValid();
         block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > clip.bottom())
            break;
        if (bounds.bottom() < clip.top())
            continue;
        const QTextLayout *lines = block.layout();
        const int blockStart = block.position();
        const QStringView blockText = QStringView(text).mid(blockStart, block.length() - 1);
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
                const qreal breakWidth = lineBreak ? QFontMetricsF(document.defaultFont()).horizontalAdvance(u' ') : 0;
                // Whole pixels, as Qt's own text layouts fill a selection.
                const QRect area = QRectF(QPointF(xAt(from), bounds.top() + line.y()),
                                          QPointF(xAt(to) + breakWidth, bounds.top() + line.y() + line.height()))
                                       .toAlignedRect();
                p.fillRect(area, palette.brush(group, QPalette::Highlight));
                p.save();
                p.setClipRect(area, Qt::IntersectClip);
                for (ColourPiece &piece : pieces)
                    piece.brush = palette.brush(group, QPalette::HighlightedText);
                drawPieces(p, line, bounds.topLeft(), blockText, pieces);
                p.restore();
            }
        }
        const int caret = selection.caret;
        if (caret >= 0 && caret >= blockStart && caret < blockStart + block.length()) {
            p.setPen(QPen(plain, 0));
            lines->drawCursor(&p, bounds.topLeft() - lines->position(), caret - blockStart);
        }
    }
}
