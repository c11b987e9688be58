/*
 * Keeps one Highlighter per full theme name and a byte-bounded cache of highlighted results. A
 * cached result is stored as spans of 16-bit start, length and an index into m_formats, a list of
 * distinct formats shared by all entries; cachedResult rebuilds the format ranges over the code it
 * is given. cacheResult drops the oldest keys first against m_cacheBudget using costOf.
 * releaseMemory empties cache, order and formats together, since spans index into m_formats, and
 * lets the shared worker's helper go.
 */
#include "ui/highlight/HighlighterManager.h"

#include "engine/OffThreadRelease.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/highlight/HighlightWorker.h"

#include <QFontDatabase>

#include <algorithm>
#include <limits>

namespace {

struct ThemePair {
    const char16_t *base;
    const char16_t *dark;
    const char16_t *light;
};

// The first row is the fallback for an unknown base name; github's light theme has the base name
// itself.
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
    // The code enters the key only through its hash and length.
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
    // For example "foo" with isDark gives "atom-one-dark".
    return QString::fromUtf16(isDark ? themeTable[0].dark : themeTable[0].light);
}

HighlighterManager::CacheKey HighlighterManager::keyFor(const QString &code, const QString &language,
                                                        const QString &fullThemeName)
{
    return {static_cast<qint64>(qHash(code)), code.size(), language, fullThemeName};
}

QString HighlighterManager::storedThemeName()
{
    // "atom-one" when no theme has been stored.
    return UserDefaults::standard().string(SettingsKeys::highlightTheme).value_or(QStringLiteral("atom-one"));
}

QFont HighlighterManager::codeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A fixed 12-pixel size and normal weight, whatever the system font's.
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

Highlighter *HighlighterManager::highlighter(const QString &fullThemeName)
{
    const auto found = m_instancesByTheme.find(fullThemeName);
    if (found != m_instancesByTheme.end())
        return found->second.get();
    // A theme that fails to load is not remembered, so each call tries it again.
    auto created = Highlighter::create(fullThemeName);
    if (!created)
        return nullptr;
    created->setCodeFont(codeFont());
    return m_instancesByTheme.emplace(fullThemeName, std::move(created)).first->second.get();
}

void HighlighterManager::releaseMemory()
{
    // Swapped with empty ones (clear() keeps a hash's buckets), and freed on a pool thread: after a long
    // conversation the cache holds thousands of entries, tens of milliseconds of frees on a busy machine.
    OffThreadRelease::release(std::exchange(m_resultCache, {}));
    OffThreadRelease::release(std::exchange(m_cacheOrder, {}));
    // Swapped with an empty list so its capacity is freed too.
    QList<QTextCharFormat>().swap(m_formats);
    m_cachedBytes = 0;
    HighlightWorker::releaseSharedEngine();
}

qsizetype HighlighterManager::costOf(qsizetype ranges)
{
    // The hash node with its key (the theme's name is a string of its own) and the list's header, roughly.
    constexpr qsizetype entryOverhead = 128;
    // The cost grows by one Span per range over a fixed overhead.
    return entryOverhead + ranges * qsizetype(sizeof(Span));
}

void HighlighterManager::cacheResult(const HighlightedCode &code, const CacheKey &key)
{
    // Span fields are 16-bit, so text over 65535 characters, or more distinct formats than that,
    // is not cached.
    constexpr qsizetype spanLimit = std::numeric_limits<quint16>::max();
    if (code.text.size() > spanLimit)
        return;
    QList<Span> spans;
    spans.reserve(code.formats.size());
    for (const QTextLayout::FormatRange &range : code.formats) {
        qsizetype format = m_formats.indexOf(range.format);
        if (format < 0) {
            if (m_formats.size() > spanLimit)
                return;
            format = m_formats.size();
            m_formats.append(range.format);
        }
        // A range outside the text leaves the whole result uncached.
        if (range.start < 0 || range.length < 0 || range.start + range.length > code.text.size())
            return;
        spans.append({quint16(range.start), quint16(range.length), quint16(format)});
    }
    const auto found = m_resultCache.find(key);
    // Caching a key again replaces its spans but keeps its place in m_cacheOrder, so it is not
    // made newer.
    if (found != m_resultCache.end()) {
        m_cachedBytes -= costOf(found->size());
        m_resultCache.erase(found);
    } else {
        m_cacheOrder.push_back(key);
    }
    m_cachedBytes += costOf(spans.size());
    m_resultCache.insert(key, std::move(spans));
    // The oldest go first; the entry just cached stays, even alone over the budget.
    for (auto it = m_cacheOrder.begin(); m_cachedBytes > m_cacheBudget && it != m_cacheOrder.end();) {
        if (*it == key) {
            ++it;
            continue;
        }
        const auto oldest = m_resultCache.find(*it);
        m_cachedBytes -= costOf(oldest->size());
        m_resultCache.erase(oldest);
        it = m_cacheOrder.erase(it);
    }
}

std::optional<HighlightedCode> HighlighterManager::cachedResult(const CacheKey &key, const QString &code) const
{
    const auto found = m_resultCache.constFind(key);
    if (found == m_resultCache.cend())
        return std::nullopt;
    HighlightedCode result{code, {}};
    result.formats.reserve(found->size());
    for (const Span &span : *found) {
        // Clamped to the code given, should it not be the code the key was made from.
        const int start = std::min<int>(span.start, int(code.size()));
        result.formats.append({start, std::min<int>(span.length, int(code.size()) - start), m_formats.at(span.format)});
    }
    return result;
}
