#include "ui/text/PlainTextLayout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// What the layout draws for a stretch [start, start + length) of the text: every line feed becomes a line
// separator, and the carriage return of a CR LF pair draws nothing, also where the stretch ends between the
// two. One code unit stays one code unit.
QString displayText(QStringView text, qsizetype start, qsizetype length)
{
    QString display = text.mid(start, length).toString();
    for (qsizetype i = 0; i < display.size(); ++i) {
        if (display[i] == u'\n') {
            display[i] = QChar::LineSeparator;
        } else if (display[i] == u'\r') {
            const qsizetype next = start + i + 1;
            display[i] = next < text.size() && text[next] == u'\n' ? QChar(0x200B) : QChar(QChar::LineSeparator);
        }
    }
    return display;
}

}

PlainTextLayout::PlainTextLayout()
{
    m_pieces.push_back({0, 0, nullptr, 0, 0});
}

PlainTextLayout::~PlainTextLayout() = default;

std::vector<std::pair<qsizetype, qsizetype>> PlainTextLayout::cut(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    cutFrom(text, 0, pieces);
    return pieces;
}

void PlainTextLayout::cutFrom(const QString &text, qsizetype start, std::vector<std::pair<qsizetype, qsizetype>> &pieces)
{
    const qsizetype n = text.size();
    // The next line feed at or after a position, searched for once: a line far longer than a piece is cut
    // into many pieces without reading on to its end for each of them.
    qsizetype newline = text.indexOf(u'\n', start);
    const auto newlineFrom = [&](qsizetype from) {
        if (newline >= 0 && newline < from)
            newline = text.indexOf(u'\n', from);
        return newline;
    };
    while (true) {
        qsizetype end = -1;
        qsizetype scan = start;
        while (true) {
            const qsizetype next = newlineFrom(scan);
            const qsizetype lineEnd = next < 0 ? n : next;
            if (lineEnd - start > pieceSize)
                break;
            end = lineEnd;
            if (next < 0)
                break;
            scan = next + 1;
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
}

namespace {

// How many code units two texts have in common from their start, compared a block at a time.
qsizetype commonPrefix(const QString &a, const QString &b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    if (a.constData() == b.constData())
        return limit;
    constexpr qsizetype block = 1024;
    qsizetype common = 0;
    while (common + block <= limit && std::memcmp(a.constData() + common, b.constData() + common, block * sizeof(QChar)) == 0)
        common += block;
    while (common < limit && a[common] == b[common])
        ++common;
    return common;
}

}

void PlainTextLayout::setText(const QString &text)
{
    const qsizetype common = commonPrefix(text, m_text);
    // A piece comes out of the cut as it was while the text that decided where it ends is unchanged: from
    // its start to a piece's length and one beyond. The text is cut again from the first piece for which
    // that does not hold, so that a text growing at its end costs the pieces at its end, not all of them.
    size_t unchanged = 0;
    while (unchanged < m_pieces.size() && m_pieces[unchanged].start + pieceSize + 1 <= common)
        ++unchanged;
    std::vector<Piece> old = std::move(m_pieces);
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    cutFrom(text, unchanged < old.size() ? old[unchanged].start : 0, cuts);
    m_pieces = std::move(old);
    std::vector<Piece> recut;
    recut.reserve(cuts.size());
    for (size_t c = 0; c < cuts.size(); ++c) {
        const auto [start, length] = cuts[c];
        const size_t i = unchanged + c;
        Piece piece{start, length, nullptr, 0, 0};
        // A piece cut again keeps its layout where its text is as it was.
        const bool kept = i < m_pieces.size() && m_pieces[i].start == start && m_pieces[i].length == length
                          && start + length <= common;
        if (kept) {
            piece.layout = std::move(m_pieces[i].layout);
            piece.height = m_pieces[i].height;
        }
        for (Measure &measure : m_measures) {
            if (measure.heights.size() <= i)
                measure.heights.resize(i + 1, -1);
            if (!kept)
                measure.heights[i] = -1;
        }
        recut.push_back(std::move(piece));
    }
    m_pieces.resize(unchanged);
    std::move(recut.begin(), recut.end(), std::back_inserter(m_pieces));
    for (Measure &measure : m_measures)
        measure.heights.resize(m_pieces.size(), -1);
    m_text = text;
}

void PlainTextLayout::setFont(const QFont &font)
{
    // Every height known was measured in the old font.
    m_font = font;
    m_measures.clear();
    for (Piece &piece : m_pieces)
        piece.layout.reset();
    if (m_width <= 0)
        m_width = -1;
}

std::unique_ptr<QTextLayout> PlainTextLayout::layOutText(qsizetype start, qsizetype length, int width,
                                                          qreal *height) const
{
    auto layout = std::make_unique<QTextLayout>(displayText(m_text, start, length), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(m_font).horizontalAdvance(u' ') * 8);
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

void PlainTextLayout::layOutPiece(Piece &piece)
{
    piece.layout = layOutText(piece.start, piece.length, m_width, &piece.height);
}

PlainTextLayout::Measure &PlainTextLayout::measureFor(int width)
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

bool PlainTextLayout::measureSome(Measure &measure, int budgetMs) const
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

int PlainTextLayout::heightOf(const Measure &measure) const
{
    // Pieces not measured yet count with their height at the own width, when known.
    qreal height = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        height += measure.heights[i] >= 0 ? measure.heights[i] : (m_pieces[i].layout ? m_pieces[i].height : 0);
    return int(std::ceil(height));
}

bool PlainTextLayout::isMeasured(const Measure &measure)
{
    return std::all_of(measure.heights.begin(), measure.heights.end(), [](qreal h) { return h >= 0; });
}

int PlainTextLayout::measuredHeight(int width, int budgetMs, bool *complete)
{
    Measure &measure = measureFor(width);
    *complete = measureSome(measure, budgetMs);
    return heightOf(measure);
}

bool PlainTextLayout::measurePending(int budgetMs)
{
    for (Measure &measure : m_measures) {
        if (!isMeasured(measure))
            return measureSome(measure, budgetMs);
    }
    return false;
}

bool PlainTextLayout::hasPendingWork() const
{
    return !isLaidOut() || std::any_of(m_measures.begin(), m_measures.end(), [](const Measure &m) { return !isMeasured(m); });
}

bool PlainTextLayout::layOutSome(int budgetMs)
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

void PlainTextLayout::restart(int width)
{
    if (width == m_width)
        return;
    // The heights at the width given up stay known; the new width is no longer measured on the side.
    if (m_width > 0 && isLaidOut()) {
        Measure &kept = measureFor(m_width);
        for (size_t i = 0; i < m_pieces.size(); ++i)
            kept.heights[i] = m_pieces[i].height;
    }
    std::erase_if(m_measures, [width](const Measure &m) { return m.width == width; });
    m_width = width;
    for (Piece &piece : m_pieces)
        piece.layout.reset();
}

qsizetype PlainTextLayout::laidOutCount() const
{
    qsizetype count = 0;
    while (count < qsizetype(m_pieces.size()) && m_pieces[count].layout)
        ++count;
    return count;
}

int PlainTextLayout::laidOutHeight() const
{
    const qsizetype count = laidOutCount();
    if (count == 0)
        return 0;
    const Piece &last = m_pieces[count - 1];
    return int(std::ceil(last.top + last.height));
}

const PlainTextLayout::Piece *PlainTextLayout::pieceAt(qsizetype position) const
{
    auto after = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), position,
                                  [](qsizetype at, const Piece &piece) { return at < piece.start; });
    if (after == m_pieces.cbegin())
        return nullptr;
    const Piece &piece = *std::prev(after);
    return position <= piece.start + piece.length ? &piece : nullptr;
}

qsizetype PlainTextLayout::positionAt(const QPointF &point) const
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

QRect PlainTextLayout::characterRect(qsizetype position) const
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

std::optional<QRectF> PlainTextLayout::rangeRect(const TextRange &range)
{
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
    return found;
}
