/*
 * Looks up provider templates by name, scanning Provider::templates() in order.
 */
#include "ui/settings/providers/ProviderTemplates.h"

namespace ProviderTemplates {

const Provider *named(const QString &name)
{
    for (const Provider &provider : Provider::templates()) {
        // Exact, case-sensitive match; the first template with the name wins.
        if (provider.name == name)
            return &provider;
    }
    return nullptr;
}

QStringList names()
{
    QStringList list;
    for (const Provider &provider : Provider::templates())
        list.append(provider.name);
    return list;
}

}
