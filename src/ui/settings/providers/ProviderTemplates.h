#pragma once

#include "engine/Provider.h"

#include <QStringList>

// Looking up the provider templates by name.
namespace ProviderTemplates {

// The first template with exactly this name; null when none has it.
const Provider *named(const QString &name);
// The template names, in template order.
QStringList names();

}
