#pragma once

#include "ui/message/highlight/Highlighter.h"
#include "ui/message/highlight/HighlightedCode.h"

#include <QHash>
#include <QString>

#include <deque>
#include <map>
#include <memory>

// The process-wide highlighters (one per full theme name, never released) and the cache of
// highlighted code blocks, first in, first out, within a budget of bytes. A code block let go while
// scrolled away is made again when it comes back: with its colours still cached it shows them at
// once, laid out once, instead of plain text laid out and, after another highlighting job, laid out
// again in colour. The budget holds the colours of a few thousand blocks (a long conversation of
// code-heavy answers); the cached results share their character formats, so an entry costs its
// ranges and the text it shares with the block.
class HighlighterManager {
public:
    static constexpr qsizetype defaultCacheBytes = 4 * 1024 * 1024;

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

    // The highlighter for that theme, created on first use; null when it cannot be created.
    Highlighter *highlighter(const QString &fullThemeName);

    // Keeps the result, its formats shared with the results cached before, and returns the kept copy.
    const HighlightedCode &cacheResult(const HighlightedCode &code, const CacheKey &key);
    const HighlightedCode *cachedResult(const CacheKey &key) const;
    // What the cached results are counted as holding, at most the budget.
    qsizetype cachedBytes() const { return m_cachedBytes; }
    // What one result is counted as: its text, its ranges and the entry around them.
    static qsizetype costOf(const HighlightedCode &code);

private:
    std::map<QString, std::unique_ptr<Highlighter>> m_instancesByTheme;
    QHash<CacheKey, HighlightedCode> m_resultCache;
    std::deque<CacheKey> m_cacheOrder;
    qsizetype m_cacheBudget;
    qsizetype m_cachedBytes = 0;
    // One copy of each character format the cached results use (a theme has a few dozen at most).
    QList<QTextCharFormat> m_formats;
};

size_t qHash(const HighlighterManager::CacheKey &key, size_t seed = 0) noexcept;
