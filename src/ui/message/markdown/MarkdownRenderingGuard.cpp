/*
 * Judges whether a message text may be rendered as Markdown and caches that judgement for the
 * whole process. analyze refuses oversized texts first, then consults the timed-out set and the
 * result cache under one lock. Only on a miss does it run the line scans, outside that lock. The
 * scans of the last uncached text are kept, so a text that continues it is read on from there. The
 * result cache and the timed-out set both drop their oldest keys first, tracked by a parallel
 * deque.
 */
#include "ui/message/markdown/MarkdownRenderingGuard.h"

#include "engine/TextChecks.h"
#include "ui/message/markdown/MarkdownLineScans.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

using Result = std::optional<MarkdownRenderingFallbackReason>;

// Shared by all threads; each field is touched only while lock is held.
struct GuardState {
    std::mutex lock;
    QHash<MarkdownRenderingGuard::CacheKey, Result> resultCache;
    std::deque<MarkdownRenderingGuard::CacheKey> cacheOrder;
    // Only membership is ever checked.
    QHash<MarkdownRenderingGuard::CacheKey, bool> timedOut;
    std::deque<MarkdownRenderingGuard::CacheKey> timedOutOrder;
};

GuardState &state()
{
    static GuardState s;
    return s;
}

constexpr int maxTimedOutEntries = 1000;

// The scans of the last text analysed that was not in the cache, guarded by the state's lock.
MarkdownLineScans &lastScans()
{
    static MarkdownLineScans scans{MarkdownRenderingGuard::maxTableCells};
    return scans;
}

// Line reading runs without the lock, so other threads can judge texts meanwhile; the lock guards
// only the copy in and the copy out.
Result computeResult(const QString &text)
{
    GuardState &s = state();
    MarkdownLineScans scans{MarkdownRenderingGuard::maxTableCells};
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
    // Two texts share a key only if both their hash and their UTF-8 length agree.
    return qHashMulti(seed, key.contentHash, key.utf8Count);
}

MarkdownRenderingGuard::CacheKey MarkdownRenderingGuard::keyFor(const QString &text)
{
    return {static_cast<qint64>(qHash(text)), TextChecks::utf8Length(text)};
}

std::optional<MarkdownRenderingFallbackReason> MarkdownRenderingGuard::analyze(const QString &text)
{
    // Each code unit is a byte of UTF-8 at least: a text this long is refused without being read (a long
    // answer is asked about again with every piece streamed in).
    if (text.size() > maxMarkdownBytes)
        return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
    const CacheKey key = keyFor(text);
    // A text under the limit in code units can still exceed it in bytes: 100,000 three-byte
    // characters make 300,000 > 262,144.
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
    // Two threads may compute the same key at once; the contains check keeps a single entry and
    // deque slot.
    const Result result = computeResult(text);
    std::lock_guard locker(s.lock);
    if (!s.resultCache.contains(key)) {
        s.resultCache.insert(key, result);
        s.cacheOrder.push_back(key);
        // Eviction follows insertion order, not use: the 201st insert drops the first key even if
        // it was just hit.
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
    // Same oldest-first cap as the result cache, at 1000 keys.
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

bool MarkdownRenderingGuard::isCached(const QString &text)
{
    const CacheKey key = keyFor(text);
    GuardState &s = state();
    std::lock_guard locker(s.lock);
    return s.resultCache.contains(key);
}
