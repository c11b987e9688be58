#pragma once

#include "engine/Persona.h"
#include "engine/Provider.h"

#include <QString>

#include <functional>
#include <optional>

// What the model and persona selector reports to its host. The host applies a choice to the stores and
// hides the selector on the next event-loop turn, after the selector's own handling has returned.
struct SelectorCallbacks {
    std::function<void(const Provider &provider, const QString &model)> onModelSelected;
    // No persona clears the selection.
    std::function<void(const std::optional<Persona> &persona)> onPersonaSelected;
    std::function<void()> onDismiss;
};
