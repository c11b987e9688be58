/*
 * Maps each named text style to a design-system font. Most use a fixed pixel size, while body uses
 * the design system's body font. weighted() changes only the weight of a copy.
 */
#include "ui/settings/TextStyle.h"

#include "ui/design/DesignSystem.h"

namespace TextStyle {

QFont headline() { return DesignSystem::systemFont(13, QFont::Bold); }
QFont body() { return DesignSystem::bodyFont(); }
QFont callout() { return DesignSystem::systemFont(12); }
QFont subheadline() { return DesignSystem::systemFont(11); }
QFont caption() { return DesignSystem::systemFont(11); }
QFont caption2() { return DesignSystem::systemFont(10); }

// The font is taken by value, so the caller's font is left untouched.
QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

}
