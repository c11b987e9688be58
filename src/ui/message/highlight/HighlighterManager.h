#pragma once

#include "ui/message/highlight/Highlighter.h"
#include "ui/message/highlight/HighlightedCode.h"

#include <QHash>
#include <QString>

#include <deque>
#include <map>
#include <memory>

// The process-wide highlighters (one per full theme name, never released) and the cache of
// highlighted code blocks (50 entries, first in, first out). GUI thread only.
class HighlighterManager {
public:
    static constexpr int maxCacheEntries = 50;

    struct CacheKey {
        qint64 codeHash = 0;
        qint64 codeLength = 0;
        QString language;
        QString fullThemeName;
        bool operator==(const CacheKey &) const = default;
    };

    static HighlighterManager &shared();
    HighlighterManager() = default;

    // "atom-one" + dark gives "atom-one-dark"; an unknown base name falls back to atom-one.
    static QString fullThemeName(const QString &baseName, bool isDark);
    static CacheKey keyFor(const QString &code, const QString &language, const QString &fullThemeName);
    // The base theme name in the settings, "atom-one" when none is stored.
    static QString storedThemeName();

    // The highlighter for that theme, created on first use; null when it cannot be created.
    Highlighter *highlighter(const QString &fullThemeName);

    void cacheResult(const HighlightedCode &code, const CacheKey &key);
    const HighlightedCode *cachedResult(const CacheKey &key) const;

private:
    std::map<QString, std::unique_ptr<Highlighter>> m_instancesByTheme;
    QHash<CacheKey, HighlightedCode> m_resultCache;
    std::deque<CacheKey> m_cacheOrder;
};

size_t qHash(const HighlighterManager::CacheKey &key, size_t seed = 0) noexcept;
