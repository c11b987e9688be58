#include "ui/message/markdown/MarkdownRenderingGuard.h"

#include "engine/TextChecks.h"

#include <QHash>
#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

using Result = std::optional<MarkdownRenderingFallbackReason>;

struct GuardState {
    std::mutex lock;
    QHash<MarkdownRenderingGuard::CacheKey, Result> resultCache;
    std::deque<MarkdownRenderingGuard::CacheKey> cacheOrder;
    QHash<MarkdownRenderingGuard::CacheKey, bool> timedOut;
    std::deque<MarkdownRenderingGuard::CacheKey> timedOutOrder;
};

GuardState &state()
{
    static GuardState s;
    return s;
}

constexpr int maxTimedOutEntries = 1000;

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

// The three line tests, each fed one line after another; once a test has found its fault, later lines
// change nothing.
struct NestedListScan {
    int previousDepth = 0;
    int run = 0;
    bool found = false;

    bool feed(QStringView line)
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
};

struct InlineContentScan {
    // The open fence's character and length; plain values, so no optimiser doubts they are set.
    bool inFence = false;
    QChar fenceCharacter;
    int fenceLength = 0;
    int count = 0;
    bool previousWasText = false;
    bool found = false;

    bool feed(QStringView line)
    {
        if (found)
            return true;
        if (inFence) {
            if (MarkdownRenderingGuard::isClosingFence(line, fenceCharacter, fenceLength))
                inFence = false;
            return false;
        }
        if (const auto fence = MarkdownRenderingGuard::openingFence(line)) {
            inFence = true;
            fenceCharacter = fence->first;
            fenceLength = fence->second;
        }
        if (inFence || isBlank(line)) {
            count = 0;
            previousWasText = false;
            return false;
        }
        count += 1 + (previousWasText ? 1 : 0) + MarkdownRenderingGuard::inlineMarkerRunCount(line);
        previousWasText = true;
        return found = count >= 401;
    }
};

// Lines as the Markdown parser sees them; a line is given by where it starts and ends in the text, so
// that the scan can go on in a longer text that begins with the same lines.
struct TableCellScan {
    explicit TableCellScan(qint64 limit)
        : limit(limit)
    {
    }

    qint64 limit;
    qint64 cells = 0;
    qint64 columns = 0; // of the table being read; 0 outside tables
    qsizetype previousStart = -1; // the line before, when it was not blank
    qsizetype previousEnd = -1;
    std::optional<std::pair<QChar, int>> fence;

    bool feed(QStringView text, qsizetype start, qsizetype end)
    {
        if (cells > limit)
            return true;
        const QStringView line = text.mid(start, end - start);
        if (fence) {
            if (MarkdownRenderingGuard::isClosingFence(line, fence->first, fence->second))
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
        if ((fence = MarkdownRenderingGuard::openingFence(line))) {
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
};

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

// The three tests part-way through a text: the line tests have read every line before lineEnd, the
// table test every line the parser sees before parserEnd. A text that streams in grows at its end, so
// the next, longer text is read on from there.
struct LineScans {
    QString text; // what has been read, kept to tell whether a later text begins with it
    qsizetype lineEnd = 0;
    qsizetype parserEnd = 0;
    NestedListScan nested;
    InlineContentScan inlineContent;
    TableCellScan tables{MarkdownRenderingGuard::maxTableCells};

    bool continuesIn(const QString &longer) const
    {
        return !text.isEmpty() && longer.size() >= text.size() && QStringView(longer).left(text.size()) == text;
    }

    // Feeds the lines of whole[from, to) to the line tests (see forEachLineIn for complete).
    void readLines(const QString &whole, qsizetype from, qsizetype to, bool complete)
    {
        forEachLineIn(whole, from, to, complete, [&](qsizetype a, qsizetype b) {
            const QStringView line = QStringView(whole).mid(a, b - a);
            nested.feed(line);
            inlineContent.feed(line);
            return nested.found && inlineContent.found;
        });
    }

    void readParserLines(const QString &whole, qsizetype from, qsizetype to, bool complete)
    {
        forEachParserLineIn(whole, from, to, complete, [&](qsizetype a, qsizetype b) { return tables.feed(whole, a, b); });
    }

    // Reads the lines of longer that are sure to stay as they are, however the text goes on.
    void readCompleteLines(const QString &longer)
    {
        const qsizetype lineTo = lastLineStart(longer, lineEnd);
        readLines(longer, lineEnd, lineTo, true);
        lineEnd = lineTo;
        const qsizetype parserTo = lastParserLineStart(longer, parserEnd);
        readParserLines(longer, parserEnd, parserTo, true);
        parserEnd = parserTo;
        text = longer;
    }

    // The result for the whole of text: the rest read, the last line included.
    Result finish(const QString &whole) const
    {
        LineScans rest = *this;
        rest.readLines(whole, lineEnd, whole.size(), false);
        rest.readParserLines(whole, parserEnd, whole.size(), false);
        if (rest.nested.found)
            return MarkdownRenderingFallbackReason::DeeplyNestedList;
        if (rest.inlineContent.found || rest.tables.cells > rest.tables.limit)
            return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
        return std::nullopt;
    }
};

// The scans of the last text analysed that was not in the cache, guarded by the state's lock.
LineScans &lastScans()
{
    static LineScans scans;
    return scans;
}

Result computeResult(const QString &text)
{
    GuardState &s = state();
    LineScans scans;
    {
        std::lock_guard locker(s.lock);
        if (lastScans().continuesIn(text))
            scans = lastScans();
    }
    scans.readCompleteLines(text);
    {
        std::lock_guard locker(s.lock);
        lastScans() = scans;
    }
    return scans.finish(text);
}

} // namespace

size_t qHash(const MarkdownRenderingGuard::CacheKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.contentHash, key.utf8Count);
}

MarkdownRenderingGuard::CacheKey MarkdownRenderingGuard::keyFor(const QString &text)
{
    return {static_cast<qint64>(qHash(text)), TextChecks::utf8Length(text)};
}

std::optional<MarkdownRenderingFallbackReason> MarkdownRenderingGuard::analyze(const QString &text)
{
    const CacheKey key = keyFor(text);
    if (key.utf8Count > maxMarkdownBytes)
        return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
    GuardState &s = state();
    {
        std::lock_guard locker(s.lock);
        if (s.timedOut.contains(key))
            return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
        const auto hit = s.resultCache.constFind(key);
        if (hit != s.resultCache.cend())
            return *hit;
    }
    const Result result = computeResult(text);
    std::lock_guard locker(s.lock);
    if (!s.resultCache.contains(key)) {
        s.resultCache.insert(key, result);
        s.cacheOrder.push_back(key);
        if (s.cacheOrder.size() > maxCacheEntries) {
            s.resultCache.remove(s.cacheOrder.front());
            s.cacheOrder.pop_front();
        }
    }
    return result;
}

qint64 MarkdownRenderingGuard::tableCellCount(QStringView text, qint64 limit)
{
    TableCellScan scan(limit);
    forEachParserLineIn(text, 0, text.size(), false, [&](qsizetype a, qsizetype b) { return scan.feed(text, a, b); });
    return scan.cells;
}

void MarkdownRenderingGuard::recordParseTimeout(const QString &text)
{
    const CacheKey key = keyFor(text);
    GuardState &s = state();
    std::lock_guard locker(s.lock);
    if (s.timedOut.contains(key))
        return;
    s.timedOut.insert(key, true);
    s.timedOutOrder.push_back(key);
    if (s.timedOutOrder.size() > maxTimedOutEntries) {
        s.timedOut.remove(s.timedOutOrder.front());
        s.timedOutOrder.pop_front();
    }
}

bool MarkdownRenderingGuard::parseTimedOut(const QString &text)
{
    const CacheKey key = keyFor(text);
    GuardState &s = state();
    std::lock_guard locker(s.lock);
    return s.timedOut.contains(key);
}

bool MarkdownRenderingGuard::isUnparseable(const QString &text)
{
    return TextChecks::utf8Length(text) > maxMarkdownBytes || parseTimedOut(text);
}

bool MarkdownRenderingGuard::isCached(const QString &text)
{
    const CacheKey key = keyFor(text);
    GuardState &s = state();
    std::lock_guard locker(s.lock);
    return s.resultCache.contains(key);
}

bool MarkdownRenderingGuard::hasDeeplyNestedList(QStringView text)
{
    NestedListScan scan;
    forEachLineIn(text, 0, text.size(), false, [&](qsizetype a, qsizetype b) { return scan.feed(text.mid(a, b - a)); });
    return scan.found;
}

bool MarkdownRenderingGuard::hasExcessiveInlineContent(QStringView text)
{
    InlineContentScan scan;
    forEachLineIn(text, 0, text.size(), false, [&](qsizetype a, qsizetype b) { return scan.feed(text.mid(a, b - a)); });
    return scan.found;
}

std::optional<std::pair<QChar, int>> MarkdownRenderingGuard::openingFence(QStringView line)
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

bool MarkdownRenderingGuard::isClosingFence(QStringView line, QChar character, int length)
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

int MarkdownRenderingGuard::inlineMarkerRunCount(QStringView line)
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
