#include "ui/message/markdown/MarkdownRenderingGuard.h"

#include <QHash>
#include <QHashFunctions>
#include <QTextBoundaryFinder>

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

// Calls fn for every line; each separator ends one line on its own.
template<typename Fn>
bool forEachLine(QStringView text, Fn fn)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineSeparator(text[i])) {
            if (fn(text.mid(start, i - start)))
                return true;
            start = i + 1;
        }
    }
    return false;
}

// Calls fn for every user-perceived character of the line.
template<typename Fn>
void forEachCharacter(QStringView line, Fn fn)
{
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
    if (n > 0 && n < line.size()) {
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
    forEachCharacter(rest, [&](QStringView c) {
        if (inRun && c.size() == 1 && c[0] == character) {
            ++run;
            end += c.size();
        } else {
            inRun = false;
        }
    });
    return {run, end};
}

Result computeResult(QStringView text)
{
    if (MarkdownRenderingGuard::hasDeeplyNestedList(text))
        return MarkdownRenderingFallbackReason::DeeplyNestedList;
    if (MarkdownRenderingGuard::hasExcessiveInlineContent(text))
        return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
    return std::nullopt;
}

} // namespace

size_t qHash(const MarkdownRenderingGuard::CacheKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.contentHash, key.utf8Count);
}

qint64 MarkdownRenderingGuard::utf8Length(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // lone surrogates become U+FFFD
        }
    }
    return bytes;
}

MarkdownRenderingGuard::CacheKey MarkdownRenderingGuard::keyFor(const QString &text)
{
    return {static_cast<qint64>(qHash(text)), utf8Length(text)};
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
    return utf8Length(text) > maxMarkdownBytes || parseTimedOut(text);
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
    int previousDepth = 0;
    int run = 0;
    return forEachLine(text, [&](QStringView line) {
        if (isBlank(line))
            return false;
        if (!isListLine(line)) {
            previousDepth = 0;
            run = 0;
            return false;
        }
        const int depth = int(leadingSpaces(line) / 2) + 1;
        if (depth >= 6)
            return true;
        if (depth > previousDepth) {
            if (++run >= 4)
                return true;
        } else {
            run = 0;
        }
        previousDepth = depth;
        return false;
    });
}

bool MarkdownRenderingGuard::hasExcessiveInlineContent(QStringView text)
{
    // The open fence's character and length; plain values, so no optimiser doubts they are set.
    bool inFence = false;
    QChar fenceCharacter;
    int fenceLength = 0;
    int count = 0;
    bool previousWasText = false;
    return forEachLine(text, [&](QStringView line) {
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
        return count >= 401;
    });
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
