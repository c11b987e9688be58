#pragma once

#include "ui/highlight/Highlighter.h"
#include "ui/highlight/HighlightedCode.h"

#include <QFont>
#include <QHash>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>

// The process-wide highlighters (one per full theme name, never released) and the cache of the
// colours of highlighted code blocks, first in, first out, within a budget of bytes. A code block let go
// while scrolled away is made again when it comes back: with its colours still cached it shows them at
// once, laid out once, instead of plain text laid out and, after another highlighting job, laid out again
// in colour. An entry keeps only where each colour runs (the text is the block's own, the formats are kept
// once for all entries), about 0.3 KB for a block of a dozen lines: the budget holds the colours of a
// long conversation of code-heavy answers. GUI thread only.
class HighlighterManager {
public:
    static constexpr qsizetype defaultCacheBytes = 2 * 1024 * 1024;

    struct CacheKey {
        qint64 codeHash = 0;
        qint64 codeLength = 0;
        QString language;
        QString fullThemeName;
        bool operator==(const CacheKey &) const = default;
    };

    static HighlighterManager &shared();
    explicit HighlighterManager(qsizetype cacheBytes = defaultCacheBytes) : m_cacheBudget(cacheBytes) {}

    // "atom-one" + dark gives "atom-one-dark"; an unknown base name falls back to atom-one.
    static QString fullThemeName(const QString &baseName, bool isDark);
    static CacheKey keyFor(const QString &code, const QString &language, const QString &fullThemeName);
    // The base theme name in the settings, "atom-one" when none is stored.
    static QString storedThemeName();
    // The font of code blocks, plain or highlighted: the system's fixed-pitch font at 12 pixels, regular
    // weight. Every highlighter is given it.
    static QFont codeFont();

    // The highlighter for that theme, created on first use; null when it cannot be created.
    Highlighter *highlighter(const QString &fullThemeName);

    // Keeps the colours of the result (code of more than 65,535 UTF-16 units is not kept).
    void cacheResult(const HighlightedCode &code, const CacheKey &key);
    // The cached colours over code, the text the key was made from; nothing when none are cached.
    std::optional<HighlightedCode> cachedResult(const CacheKey &key, const QString &code) const;
    // Once a conversation is closed and the user has left the app: the cached colours go (they are of code
    // blocks that are gone; made among an answer's short-lived data, their small blocks would keep its
    // pages from going back to the system), and the worker lets its helper go.
    void releaseMemory();
    // Test seam: what the cached entries are counted as holding, at most the budget (tests check the bound).
    qsizetype cachedBytes() const { return m_cachedBytes; }
    // What an entry of that many ranges of colour is counted as.
    static qsizetype costOf(qsizetype ranges);

private:
    // A range of one colour: offsets in the code and an index into m_formats.
    struct Span {
        quint16 start = 0;
        quint16 length = 0;
        quint16 format = 0;
    };

    std::map<QString, std::unique_ptr<Highlighter>> m_instancesByTheme;
    QHash<CacheKey, QList<Span>> m_resultCache;
    std::deque<CacheKey> m_cacheOrder;
    qsizetype m_cacheBudget;
    qsizetype m_cachedBytes = 0;
    // Each character format the cached entries use, once (a theme has a few dozen at most).
    QList<QTextCharFormat> m_formats;
};

size_t qHash(const HighlighterManager::CacheKey &key, size_t seed = 0) noexcept;
