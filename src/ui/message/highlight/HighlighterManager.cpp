/*
 * Keeps one Highlighter per full theme name and a first-in, first-out cache of highlighted code
 * blocks. A key comes from keyFor() with a full theme name that fullThemeName() builds from a base
 * name such as storedThemeName(). cachedResult() looks a key up, and cacheResult() stores a
 * result, folding equal character formats into one shared copy. m_resultCache, m_cacheOrder and
 * m_cachedBytes change only in cacheResult(), and always together.
 */
#include "ui/message/highlight/HighlighterManager.h"

#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QFontDatabase>

#include <algorithm>

namespace {

struct ThemePair {
    const char16_t *base;
    const char16_t *dark;
    const char16_t *light;
};

// Row 0 is also the fallback for unknown base names. For github and tomorrow the light name is the
// base name itself.
constexpr ThemePair themeTable[] = {
    {u"atom-one", u"atom-one-dark", u"atom-one-light"},
    {u"github", u"github-dark", u"github"},
    {u"tomorrow", u"tomorrow-night", u"tomorrow"},
    {u"solarized", u"solarized-dark", u"solarized-light"},
    {u"stackoverflow", u"stackoverflow-dark", u"stackoverflow-light"},
    {u"gradient", u"gradient-dark", u"gradient-light"},
    {u"kimbie", u"kimbie-dark", u"kimbie-light"},
    {u"paraiso", u"paraiso-dark", u"paraiso-light"},
    {u"tokyo-night", u"tokyo-night-dark", u"tokyo-night-light"},
    {u"panda-syntax", u"panda-syntax-dark", u"panda-syntax-light"},
};

} // namespace

size_t qHash(const HighlighterManager::CacheKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.codeHash, key.codeLength, key.language, key.fullThemeName);
}

HighlighterManager &HighlighterManager::shared()
{
    static HighlighterManager manager;
    return manager;
}

QString HighlighterManager::fullThemeName(const QString &baseName, bool isDark)
{
    for (const ThemePair &pair : themeTable) {
        if (baseName == QStringView(pair.base))
            return QString::fromUtf16(isDark ? pair.dark : pair.light);
    }
    // Example: ("nord", true) matches no row and gives "atom-one-dark"; ("github", false) gives
    // "github".
    return QString::fromUtf16(isDark ? themeTable[0].dark : themeTable[0].light);
}

HighlighterManager::CacheKey HighlighterManager::keyFor(const QString &code, const QString &language,
                                                        const QString &fullThemeName)
{
    return {static_cast<qint64>(qHash(code)), code.size(), language, fullThemeName};
}

QString HighlighterManager::storedThemeName()
{
    return UserDefaults::standard().string(SettingsKeys::highlightTheme).value_or(QStringLiteral("atom-one"));
}

Highlighter *HighlighterManager::highlighter(const QString &fullThemeName)
{
    const auto found = m_instancesByTheme.find(fullThemeName);
    if (found != m_instancesByTheme.end())
        return found->second.get();
    // A failed creation is not stored, so the next call with that name tries again.
    auto created = Highlighter::create(fullThemeName);
    if (!created)
        return nullptr;
    // The font is set only here, when the highlighter is made; one found in the map keeps that
    // font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    created->setCodeFont(font);
    return m_instancesByTheme.emplace(fullThemeName, std::move(created)).first->second.get();
}

qsizetype HighlighterManager::costOf(const HighlightedCode &code)
{
    // The hash node, the key's strings and the lists' headers, roughly.
    constexpr qsizetype entryOverhead = 160;
    // Example: 100 characters and 5 ranges count as 160 + 200 + 5 × sizeof(FormatRange) bytes.
    return entryOverhead + code.text.size() * qsizetype(sizeof(QChar))
           + code.formats.size() * qsizetype(sizeof(QTextLayout::FormatRange));
}

const HighlightedCode &HighlighterManager::cacheResult(const HighlightedCode &code, const CacheKey &key)
{
    HighlightedCode kept = code;
    // Each block's formats are made apart: equal ones are kept once, so a cached block holds only its ranges.
    for (QTextLayout::FormatRange &range : kept.formats) {
        // A linear search by value: a new format is appended once, and each later equal format
        // takes that stored copy.
        const auto same = std::find(m_formats.cbegin(), m_formats.cend(), range.format);
        if (same != m_formats.cend())
            range.format = *same;
        else
            m_formats.append(range.format);
    }
    const auto found = m_resultCache.find(key);
    // Replacing a key takes off the old entry's cost, but the key keeps its first place in
    // m_cacheOrder.
    if (found != m_resultCache.end()) {
        m_cachedBytes -= costOf(*found);
        m_resultCache.erase(found);
    } else {
        m_cacheOrder.push_back(key);
    }
    m_cachedBytes += costOf(kept);
    m_resultCache.insert(key, std::move(kept));
    // The oldest go first; the result just cached stays, even alone over the budget.
    for (auto it = m_cacheOrder.begin(); m_cachedBytes > m_cacheBudget && it != m_cacheOrder.end();) {
        if (*it == key) {
            ++it;
            continue;
        }
        // Every key in m_cacheOrder is in m_resultCache, since both gain and lose keys together.
        const auto oldest = m_resultCache.find(*it);
        m_cachedBytes -= costOf(*oldest);
        m_resultCache.erase(oldest);
        it = m_cacheOrder.erase(it);
    }
    // The returned reference is the stored copy with shared formats, not the argument.
    return *m_resultCache.constFind(key);
}

const HighlightedCode *HighlighterManager::cachedResult(const CacheKey &key) const
{
    const auto found = m_resultCache.constFind(key);
    return found == m_resultCache.cend() ? nullptr : &*found;
}
