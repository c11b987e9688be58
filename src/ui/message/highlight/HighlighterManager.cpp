#include "ui/message/highlight/HighlighterManager.h"

#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QFontDatabase>

namespace {

struct ThemePair {
    const char16_t *base;
    const char16_t *dark;
    const char16_t *light;
};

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
    auto created = Highlighter::create(fullThemeName);
    if (!created)
        return nullptr;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    created->setCodeFont(font);
    return m_instancesByTheme.emplace(fullThemeName, std::move(created)).first->second.get();
}

void HighlighterManager::cacheResult(const HighlightedCode &code, const CacheKey &key)
{
    if (!m_resultCache.contains(key))
        m_cacheOrder.push_back(key);
    m_resultCache.insert(key, code);
    while (m_cacheOrder.size() > maxCacheEntries) {
        m_resultCache.remove(m_cacheOrder.front());
        m_cacheOrder.pop_front();
    }
}

const HighlightedCode *HighlighterManager::cachedResult(const CacheKey &key) const
{
    const auto found = m_resultCache.constFind(key);
    return found == m_resultCache.cend() ? nullptr : &*found;
}
