#pragma once

#include "engine/Persona.h"
#include "engine/PersonaManager.h"
#include "engine/UserDefaults.h"

#include <QTemporaryDir>

// A persona store over its own settings file.
struct PersonaStoreFixture {
    PersonaStoreFixture();

    // Adds a persona through the store and returns its record.
    Persona add(const QString &name, const QString &prompt = QString());
    // Makes persona the current one, stored.
    void select(const Persona &persona);
    // The stored "kivo.selectedPersona", if any.
    std::optional<QString> storedSelection() const;
    // A store reading the same settings afresh, as the next launch would.
    QList<Persona> storedPersonas();

    QTemporaryDir dir;
    UserDefaults defaults;
    PersonaManager store;
};
