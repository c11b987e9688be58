/*
 * Holds a temporary directory, a settings store on a file inside it, and a persona manager on that
 * store. Members are built in declaration order, so dir exists before defaults opens its file.
 */
#include "support/PersonaStoreFixture.h"

#include "engine/SettingsKeys.h"

PersonaStoreFixture::PersonaStoreFixture()
    : defaults(dir.filePath(QStringLiteral("settings.conf")))
    , store(defaults)
{
}

Persona PersonaStoreFixture::add(const QString &name, const QString &prompt)
{
    store.addPersona(name, prompt);
    return store.personas().last();
}

void PersonaStoreFixture::select(const Persona &persona)
{
    store.setSelectedPersona(persona);
    store.saveSelectedPersona();
}

std::optional<QString> PersonaStoreFixture::storedSelection() const
{
    return defaults.string(SettingsKeys::selectedPersona);
}

QList<Persona> PersonaStoreFixture::storedPersonas()
{
    return PersonaManager(defaults).personas();
}
