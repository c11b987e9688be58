/*
 * Resolves design colours: a token maps to a palette role, a fixed light and dark pair, or a
 * derived alpha, and the colour's opacity then multiplies its alpha. Token colours for the
 * application palette are computed together and kept until the palette's cache key changes.
 * resolve with an explicit palette always computes them afresh.
 */
#include "ui/design/DesignColor.h"

#include "ui/design/Appearance.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace {

// fixed is the last enumerator, so its value is the count of palette-driven tokens, and it sizes
// the cache.
constexpr int tokenCount = static_cast<int>(DesignColor::Token::fixed);

struct SystemColor {
    QColor light;
    QColor dark;
    QColor pick(bool isDark) const { return isDark ? dark : light; }
};

const SystemColor green{QColor(52, 199, 89), QColor(48, 209, 88)};
const SystemColor orange{QColor(255, 149, 0), QColor(255, 159, 10)};
const SystemColor red{QColor(255, 59, 48), QColor(255, 69, 58)};
const SystemColor blue{QColor(0, 122, 255), QColor(10, 132, 255)};
const SystemColor gray{QColor(142, 142, 147), QColor(142, 142, 147)};

QColor withAlpha(QColor color, qreal alpha)
{
    // The alpha is multiplied rather than replaced, so a colour that is already translucent stays
    // translucent in proportion.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor tokenColor(DesignColor::Token token, const QPalette &palette)
{
    const bool dark = Appearance::isDark(palette);
    const QColor label = palette.color(QPalette::WindowText);
    const QColor secondary = withAlpha(label, dark ? 0.55 : 0.5);
    switch (token) {
    case DesignColor::Token::primary: return label;
    case DesignColor::Token::secondary: return secondary;
    // Tertiary is 0.6 of secondary: under a light palette with an opaque label, its alpha is 0.5 ×
    // 0.6 = 0.3.
    case DesignColor::Token::tertiary: return withAlpha(secondary, 0.6);
    case DesignColor::Token::accent: return palette.color(QPalette::Highlight);
    case DesignColor::Token::success:
    case DesignColor::Token::confirmation: return green.pick(dark);
    case DesignColor::Token::warning: return orange.pick(dark);
    case DesignColor::Token::error:
    case DesignColor::Token::destructive: return red.pick(dark);
    case DesignColor::Token::info: return blue.pick(dark);
    case DesignColor::Token::clear: return QColor(0, 0, 0, 0);
    case DesignColor::Token::gray: return gray.pick(dark);
    case DesignColor::Token::controlBackground: return palette.color(QPalette::Base);
    case DesignColor::Token::fixed: break;
    }
    return {};
}

// Token colours of the application palette, rebuilt when the palette changes.
const QColor &cachedTokenColor(DesignColor::Token token)
{
    // The key starts at -1 so that the first call builds the table.
    static qint64 paletteKey = -1;
    static std::array<QColor, tokenCount> colors;
    const QPalette palette = QGuiApplication::palette();
    if (palette.cacheKey() != paletteKey) {
        for (int i = 0; i < tokenCount; ++i)
            colors[i] = tokenColor(static_cast<DesignColor::Token>(i), palette);
        paletteKey = palette.cacheKey();
    }
    // The reference points into the static table, which a later palette change overwrites.
    return colors[static_cast<int>(token)];
}

}

DesignColor::DesignColor(Token token)
    : m_token(token)
{
}

DesignColor::DesignColor(const QColor &color)
    : m_token(Token::fixed)
    , m_fixed(color)
{
}

DesignColor DesignColor::opacity(qreal opacity) const
{
    DesignColor copy = *this;
    // Opacities stack: opacity(0.5).opacity(0.4) leaves 0.2.
    copy.m_opacity *= opacity;
    return copy;
}

QColor DesignColor::resolve() const
{
    // Fixed colours bypass both the palette and the cache.
    if (m_token == Token::fixed)
        return withAlpha(m_fixed, m_opacity);
    return withAlpha(cachedTokenColor(m_token), m_opacity);
}

QColor DesignColor::resolve(const QPalette &palette) const
{
    if (m_token == Token::fixed)
        return withAlpha(m_fixed, m_opacity);
    return withAlpha(tokenColor(m_token, palette), m_opacity);
}
