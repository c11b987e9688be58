#pragma once

#include <QColor>

// The translucent backgrounds of the platform, from the thinnest to the window backdrop.
enum class Material { ultraThin, thin, regular, thick, ultraThick, hudWindow };

namespace Materials {

// The fill of material: the palette's window colour made semi-transparent when translucent (a compositor
// runs), otherwise the opaque control background.
QColor fill(Material material, bool translucent);

// The setting "kivo.disableFrostedGlass": true asks for solid backgrounds.
bool frostedGlassDisabled();

}
