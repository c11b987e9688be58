#pragma once

#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QString>
#include <QStringView>

#include <limits>
#include <optional>
#include <utility>

// Decides whether a message text may be rendered as Markdown. Two cheap line-based tests catch
// lists nested too deeply and blocks with too many inline elements; oversized texts, texts whose
// tables hold too many cells and texts whose parse ran over its time budget are refused too. Results are cached (FIFO, 200 entries)
// by hash and UTF-8 length. Callable from any thread.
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

    // The table cells the Markdown parser makes of the text, estimated from its lines as the parser
    // splits them (at line feeds and carriage returns): each row of a table counts the larger of its
    // own cells and the table's columns. Counting stops once it passes `limit`.
    static qint64 tableCellCount(QStringView text, qint64 limit = std::numeric_limits<qint64>::max());

    // Remembers that parsing this text ran over its budget: from now on it is refused.
    static void recordParseTimeout(const QString &text);
    static bool parseTimedOut(const QString &text);
    // True when the text is refused before any parse: too large, or known to parse too slowly.
    static bool isUnparseable(const QString &text);

    static CacheKey keyFor(const QString &text);
    static bool isCached(const QString &text);

    // The two line tests and their helpers.
    static bool hasDeeplyNestedList(QStringView text);
    static bool hasExcessiveInlineContent(QStringView text);
    static std::optional<std::pair<QChar, int>> openingFence(QStringView line);
    static bool isClosingFence(QStringView line, QChar character, int length);
    static int inlineMarkerRunCount(QStringView line);
};

size_t qHash(const MarkdownRenderingGuard::CacheKey &key, size_t seed = 0) noexcept;
