#pragma once

#include <QString>

#include <optional>

// The display name of the application in front: Kivo itself while one of its windows is active, else
// the name of the active window's application (its desktop entry's name, or its identifier when it has
// no entry). Nothing without an X display or an active window.
namespace FrontApplicationName {
std::optional<QString> current();
}
