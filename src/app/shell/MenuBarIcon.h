#pragma once

#include <QIcon>

// The tray icon: a speech bubble, drawn at the sizes trays ask for.
namespace MenuBarIcon {
QIcon icon();
}
