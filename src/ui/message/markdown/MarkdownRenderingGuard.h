#pragma once

#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QString>
#include <QStringView>

#include <optional>

// Decides whether a message text may be rendered as Markdown. Cheap line-based tests
// (MarkdownLineScans) catch lists nested too deeply, blocks with too many inline elements and tables
// with too many cells; oversized texts and texts whose parse ran over its time budget are refused too.
// Results are cached (FIFO, 200 entries) by hash and UTF-8 length; a text that grows at its end is read
// on from where the one before it ended. Callable from any thread.
class MarkdownRenderingGuard {
public:
    MarkdownRenderingGuard() = delete;

    // Texts above this many UTF-8 bytes are never parsed.
    static constexpr qint64 maxMarkdownBytes = 256 * 1024;
    static constexpr int maxCacheEntries = 200;
    // Table cells that one text may hold, missing cells counted: parsing and laying out cells is
    // costly (cmark's table rows grow quadratically with their cells, a laid-out cell costs tens of
    // microseconds), and a few bytes of table rows make thousands of padded cells.
    static constexpr int maxTableCells = 600;

    struct CacheKey {
        qint64 contentHash = 0;
        qint64 utf8Count = 0;
        bool operator==(const CacheKey &) const = default;
    };

    static std::optional<MarkdownRenderingFallbackReason> analyze(const QString &text);

    // Remembers that parsing this text ran over its budget: from now on it is refused.
    static void recordParseTimeout(const QString &text);
    static bool parseTimedOut(const QString &text);

    static CacheKey keyFor(const QString &text);
    // Test seam: whether the text's judgement is in the cache (tests check the order it is let go in).
    static bool isCached(const QString &text);
};

size_t qHash(const MarkdownRenderingGuard::CacheKey &key, size_t seed = 0) noexcept;
