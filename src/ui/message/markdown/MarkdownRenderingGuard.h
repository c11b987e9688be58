#pragma once

#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// Decides whether a message text may be rendered as Markdown. Two cheap line-based tests catch
// lists nested too deeply and blocks with too many inline elements; oversized texts and texts
// whose parse ran over its time budget are refused too. Results are cached (FIFO, 200 entries)
// by hash and UTF-8 length. Callable from any thread.
class MarkdownRenderingGuard {
public:
    MarkdownRenderingGuard() = delete;

    // Texts above this many UTF-8 bytes are never parsed.
    static constexpr qint64 maxMarkdownBytes = 256 * 1024;
    static constexpr int maxCacheEntries = 200;

    struct CacheKey {
        qint64 contentHash = 0;
        qint64 utf8Count = 0;
        bool operator==(const CacheKey &) const = default;
    };

    static std::optional<MarkdownRenderingFallbackReason> analyze(const QString &text);

    // Remembers that parsing this text ran over its budget: from now on it is refused.
    static void recordParseTimeout(const QString &text);
    static bool parseTimedOut(const QString &text);
    // True when the text is refused before any parse: too large, or known to parse too slowly.
    static bool isUnparseable(const QString &text);

    static CacheKey keyFor(const QString &text);
    static qint64 utf8Length(QStringView text);
    static bool isCached(const QString &text);

    // The two line tests and their helpers.
    static bool hasDeeplyNestedList(QStringView text);
    static bool hasExcessiveInlineContent(QStringView text);
    static std::optional<std::pair<QChar, int>> openingFence(QStringView line);
    static bool isClosingFence(QStringView line, QChar character, int length);
    static int inlineMarkerRunCount(QStringView line);
};

size_t qHash(const MarkdownRenderingGuard::CacheKey &key, size_t seed = 0) noexcept;
