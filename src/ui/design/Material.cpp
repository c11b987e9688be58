/*
 * Chooses background fills: translucent only while a compositor runs, each material then taking
 * the palette's window colour at its own opacity, otherwise the opaque control background. The
 * frosted-glass setting is read from the user defaults.
 */
#include "ui/design/Material.h"

#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/Compositor.h"
#include "ui/design/DesignSystem.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

qreal alpha(Material material)
{
    switch (material) {
    case Material::ultraThin: return 0.55;
    case Material::thin: return 0.65;
    case Material::regular: return 0.75;
    case Material::thick: return 0.85;
    case Material::ultraThick: return 0.92;
    case Material::hudWindow: return 0.8;
    }
    // Reached only for a value outside the enumerators: full opacity.
    return 1.0;
}

}

namespace Materials {

bool translucent()
{
    return Compositor::isRunning();
}

QColor fill(Material material, bool translucent)
{
    // Opaque fills ignore the material.
    if (!translucent)
        return DesignSystem::Colors::controlBackground.resolve();
    return DesignColor(QGuiApplication::palette().color(QPalette::Window)).opacity(alpha(material)).resolve();
}

bool frostedGlassDisabled()
{
    return UserDefaults::standard().boolValue(SettingsKeys::disableFrostedGlass);
}

}
