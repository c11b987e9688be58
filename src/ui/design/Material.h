#pragma once

#include <QColor>

// The translucent backgrounds of the platform, from the thinnest to the window backdrop.
enum class Material { ultraThin, thin, regular, thick, ultraThick, hudWindow };

namespace Materials {

// Whether materials are translucent now: only while a compositor runs can the desktop show through.
// Every view asks this one rule before choosing a translucent or an opaque fill.
bool translucent();

// The fill of material: the palette's window colour made semi-transparent when translucent (a compositor
// runs), otherwise the opaque control background.
QColor fill(Material material, bool translucent);

// The setting "kivo.disableFrostedGlass": true asks for solid backgrounds.
bool frostedGlassDisabled();

}
