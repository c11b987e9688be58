#include "ui/message/markdown/MarkdownLineScans.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isLineSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// True when every code unit of the line is a character of its own: below U+0300, where no combining
// mark, joiner or surrogate lies (line separators never occur inside a line). Most lines are such, and
// need no boundary finder, which costs an allocation and a pass of its own per line.
bool isSimple(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// Calls fn for every user-perceived character of the line.
template<typename Fn>
void forEachCharacter(QStringView line, Fn fn)
{
    if (isSimple(line)) {
        for (qsizetype i = 0; i < line.size(); ++i)
            fn(line.mid(i, 1));
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    while (start < line.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = line.size();
        fn(line.mid(start, end - start));
        start = end;
    }
}

bool isTrimmable(char32_t c)
{
    return c == 0x09 || QChar::category(c) == QChar::Separator_Space;
}

QStringView trimmed(QStringView line)
{
    qsizetype b = 0, e = line.size();
    while (b < e && isTrimmable(line[b].unicode()))
        ++b;
    while (e > b && isTrimmable(line[e - 1].unicode()))
        --e;
    return line.mid(b, e - b);
}

bool isBlank(QStringView line)
{
    return trimmed(line).isEmpty();
}

// Leading U+0020 characters; a space that a combining mark joins is no longer a plain space.
qsizetype leadingSpaces(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    if (n > 0 && n < line.size() && !isSimple(line.mid(n, 1))) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        finder.setPosition(n);
        if (!finder.isAtBoundary())
            --n;
    }
    return n;
}

bool startsWithOrderedMarker(QStringView t)
{
    qsizetype i = 0;
    while (i < t.size()) {
        const bool pair = t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(t[i], t[i + 1]) : t[i].unicode();
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            break;
        i += pair ? 2 : 1;
    }
    if (i == 0)
        return false;
    return i + 1 < t.size() && t[i] == u'.' && t[i + 1] == u' ';
}

bool isListLine(QStringView line)
{
    const QStringView t = trimmed(line);
    if (t.size() >= 2 && (t[0] == u'-' || t[0] == u'*' || t[0] == u'+') && t[1] == u' ')
        return true;
    return startsWithOrderedMarker(t);
}

bool isMarker(QStringView c)
{
    if (c.size() != 1)
        return false;
    switch (c[0].unicode()) {
    case u'*': case u'_': case u'~': case u'`': case u'[': case u']': case u'<': case u'>':
        return true;
    default:
        return false;
    }
}

// Length in characters of the run of `character` at the start of rest, and where it ends.
std::pair<int, qsizetype> runAtStart(QStringView rest, QChar character)
{
    int run = 0;
    qsizetype end = 0;
    bool inRun = true;
    // Only the run is read: a fence line can be as long as the whole text.
    qsizetype plain = 0;
    while (plain < rest.size() && rest[plain] == character)
        ++plain;
    if (plain == rest.size() || isSimple(rest.mid(plain, 1)))
        return {int(plain), plain};
    // A combining mark on the last character of the run takes it out of the run.
    forEachCharacter(rest.left(plain + 1), [&](QStringView c) {
        if (inRun && c.size() == 1 && c[0] == character) {
            ++run;
            end += c.size();
        } else {
            inRun = false;
        }
    });
    return {run, end};
}

// Blank for the parser: spaces and tabs only.
bool isParserBlank(QStringView line)
{
    for (QChar c : line) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// The line without the quote markers and the indentation in front of it.
QStringView tableContent(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t' || line[i] == u'>'))
        ++i;
    qsizetype end = line.size();
    while (end > i && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.mid(i, end - i);
}

// Cells of a table row: its unescaped pipes split it, a pipe at either end opens or closes it.
qint64 cellCount(QStringView row, bool *hasPipe = nullptr)
{
    qint64 pipes = 0;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row[i] == u'\\')
            ++i;
        else if (row[i] == u'|')
            ++pipes;
    }
    if (hasPipe)
        *hasPipe = pipes > 0;
    qint64 cells = pipes + 1;
    if (!row.isEmpty() && row.front() == u'|')
        --cells;
    if (row.size() > 1 && row.back() == u'|' && row[row.size() - 2] != u'\\')
        --cells;
    return std::max<qint64>(cells, 1);
}

// A delimiter row: pipes, dashes, colons and spaces, with at least one dash.
bool isDelimiterRow(QStringView row)
{
    bool dash = false;
    for (QChar c : row) {
        if (c == u'-')
            dash = true;
        else if (c != u'|' && c != u':' && c != u' ' && c != u'\t')
            return false;
    }
    return dash;
}

// Calls fn(start, end) for the lines of text[from, to), each separator ending one line on its own, until
// fn returns true; with complete, only for lines a separator ends (to then lies just after one).
template<typename Fn>
void forEachLineIn(QStringView text, qsizetype from, qsizetype to, bool complete, Fn fn)
{
    qsizetype start = from;
    for (qsizetype i = from; i < to; ++i) {
        if (isLineSeparator(text[i])) {
            if (fn(start, i))
                return;
            start = i + 1;
        }
    }
    if (!complete)
        fn(start, to);
}

// The same for lines as the parser splits them (a carriage return and a line feed together end one).
template<typename Fn>
void forEachParserLineIn(QStringView text, qsizetype from, qsizetype to, bool complete, Fn fn)
{
    qsizetype start = from;
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            if (fn(start, i))
                return;
            if (i + 1 < to && text[i] == u'\r' && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (!complete)
        fn(start, to);
}

// Where a text's lines can be read on from in a longer text that begins with it: just after the last
// line separator (the line tests end a line at each), and just after the last line end the parser is
// sure of (a line feed, or a carriage return followed by something else: one at the very end may
// still become half of a CR LF). An answer whose rows end only in carriage returns and vertical tabs
// has no line feed at all, and is still read on from where the text before it ended.
qsizetype lastLineStart(QStringView text, qsizetype from)
{
    for (qsizetype i = text.size(); i > from; --i) {
        if (isLineSeparator(text[i - 1]))
            return i;
    }
    return from;
}

qsizetype lastParserLineStart(QStringView text, qsizetype from)
{
    for (qsizetype i = text.size(); i > from; --i) {
        const QChar c = text[i - 1];
        if (c == u'\n' || (c == u'\r' && i < text.size()))
            return i;
    }
    return from;
}

} // namespace

bool MarkdownLineScans::NestedListScan::feed(QStringView line)
{
    if (found || isBlank(line))
        return found;
    if (!isListLine(line)) {
        previousDepth = 0;
        run = 0;
        return false;
    }
    const int depth = int(leadingSpaces(line) / 2) + 1;
    if (depth >= 6)
        return found = true;
    if (depth > previousDepth) {
        if (++run >= 4)
            return found = true;
    } else {
        run = 0;
    }
    previousDepth = depth;
    return false;
}

bool MarkdownLineScans::InlineContentScan::feed(QStringView line)
{
    if (found)
        return true;
    if (inFence) {
        if (isClosingFence(line, fenceCharacter, fenceLength))
            inFence = false;
        return false;
    }
    if (const auto fence = openingFence(line)) {
        inFence = true;
        fenceCharacter = fence->first;
        fenceLength = fence->second;
    }
    if (inFence || isBlank(line)) {
        count = 0;
        previousWasText = false;
        return false;
    }
    count += 1 + (previousWasText ? 1 : 0) + inlineMarkerRunCount(line);
    previousWasText = true;
    return found = count >= 401;
}

bool MarkdownLineScans::TableCellScan::feed(QStringView text, qsizetype start, qsizetype end)
{
    if (cells > limit)
        return true;
    const QStringView line = text.mid(start, end - start);
    if (fence) {
        if (isClosingFence(line, fence->first, fence->second))
            fence.reset();
        return false;
    }
    if (isParserBlank(line)) {
        columns = 0;
        previousStart = -1;
        return false;
    }
    const QStringView content = tableContent(line);
    if (columns > 0) {
        // Every line up to a blank one continues the table, as a row of at least its columns.
        cells += std::max(cellCount(content), columns);
        return cells > limit;
    }
    if ((fence = openingFence(line))) {
        previousStart = -1;
        return false;
    }
    bool delimiterPipe = false;
    bool headerPipe = false;
    if (previousStart >= 0 && isDelimiterRow(content)) {
        const qint64 delimiterCells = cellCount(content, &delimiterPipe);
        const qint64 headerCells =
            cellCount(tableContent(text.mid(previousStart, previousEnd - previousStart)), &headerPipe);
        // The parser takes it for a table only when the header has as many cells.
        if ((delimiterPipe || headerPipe) && headerCells == delimiterCells) {
            columns = delimiterCells;
            cells += headerCells + delimiterCells;
            previousStart = -1;
            return cells > limit;
        }
    }
    previousStart = start;
    previousEnd = end;
    return false;
}

MarkdownLineScans::MarkdownLineScans(qint64 maxTableCells)
    : m_tables(maxTableCells)
{
}

bool MarkdownLineScans::continuesIn(const QString &longer) const
{
    return !m_text.isEmpty() && longer.size() >= m_text.size() && QStringView(longer).left(m_text.size()) == m_text;
}

void MarkdownLineScans::readLines(const QString &whole, qsizetype from, qsizetype to, bool complete)
{
    forEachLineIn(whole, from, to, complete, [&](qsizetype a, qsizetype b) {
        const QStringView line = QStringView(whole).mid(a, b - a);
        m_nested.feed(line);
        m_inlineContent.feed(line);
        return m_nested.found && m_inlineContent.found;
    });
}

void MarkdownLineScans::readParserLines(const QString &whole, qsizetype from, qsizetype to, bool complete)
{
    forEachParserLineIn(whole, from, to, complete, [&](qsizetype a, qsizetype b) { return m_tables.feed(whole, a, b); });
}

void MarkdownLineScans::readCompleteLines(const QString &longer)
{
    const qsizetype lineTo = lastLineStart(longer, m_lineEnd);
    readLines(longer, m_lineEnd, lineTo, true);
    m_lineEnd = lineTo;
    const qsizetype parserTo = lastParserLineStart(longer, m_parserEnd);
    readParserLines(longer, m_parserEnd, parserTo, true);
    m_parserEnd = parserTo;
    m_text = longer;
}

std::optional<MarkdownRenderingFallbackReason> MarkdownLineScans::finish(const QString &whole) const
{
    MarkdownLineScans rest = *this;
    rest.readLines(whole, m_lineEnd, whole.size(), false);
    rest.readParserLines(whole, m_parserEnd, whole.size(), false);
    if (rest.m_nested.found)
        return MarkdownRenderingFallbackReason::DeeplyNestedList;
    if (rest.m_inlineContent.found || rest.m_tables.cells > rest.m_tables.limit)
        return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
    return std::nullopt;
}

qint64 MarkdownLineScans::tableCellCount(QStringView text, qint64 limit)
{
    TableCellScan scan(limit);
    forEachParserLineIn(text, 0, text.size(), false, [&](qsizetype a, qsizetype b) { return scan.feed(text, a, b); });
    return scan.cells;
}

bool MarkdownLineScans::hasDeeplyNestedList(QStringView text)
{
    NestedListScan scan;
    forEachLineIn(text, 0, text.size(), false, [&](qsizetype a, qsizetype b) { return scan.feed(text.mid(a, b - a)); });
    return scan.found;
}

bool MarkdownLineScans::hasExcessiveInlineContent(QStringView text)
{
    InlineContentScan scan;
    forEachLineIn(text, 0, text.size(), false, [&](qsizetype a, qsizetype b) { return scan.feed(text.mid(a, b - a)); });
    return scan.found;
}

std::optional<std::pair<QChar, int>> MarkdownLineScans::openingFence(QStringView line)
{
    const qsizetype spaces = leadingSpaces(line);
    if (spaces > 3)
        return std::nullopt;
    const QStringView rest = line.mid(spaces);
    if (rest.isEmpty() || (rest[0] != u'`' && rest[0] != u'~'))
        return std::nullopt;
    const QChar character = rest[0];
    const int run = runAtStart(rest, character).first;
    if (run < 3)
        return std::nullopt;
    return std::pair{character, run};
}

bool MarkdownLineScans::isClosingFence(QStringView line, QChar character, int length)
{
    const qsizetype spaces = leadingSpaces(line);
    if (spaces > 3)
        return false;
    const QStringView rest = line.mid(spaces);
    const auto [run, end] = runAtStart(rest, character);
    if (run < length)
        return false;
    for (QChar c : rest.mid(end)) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

int MarkdownLineScans::inlineMarkerRunCount(QStringView line)
{
    int count = 0;
    QStringView current;
    bool escaped = false;
    forEachCharacter(line, [&](QStringView c) {
        if (escaped) {
            escaped = false;
            current = {};
        } else if (c.size() == 1 && c[0] == u'\\') {
            escaped = true;
            current = {};
        } else if (isMarker(c)) {
            if (current.isNull() || current != c)
                ++count;
            current = c;
        } else {
            current = {};
        }
    });
    return count;
}
