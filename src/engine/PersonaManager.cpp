#include "engine/PersonaManager.h"

#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"

#include <algorithm>
#include <cstdio>

namespace {
Persona newPersona(const QString &name, const QString &prompt)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Persona{QUuid::createUuid(), name, prompt, now, now};
}

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}
}

PersonaManager &PersonaManager::shared()
{
    static PersonaManager *instance = new PersonaManager(UserDefaults::standard());
    return *instance;
}

PersonaManager::PersonaManager(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    loadAndMigrate();
}

void PersonaManager::setSelectedPersona(const std::optional<Persona> &persona)
{
    if (m_selectedPersona == persona)
        return;
    m_selectedPersona = persona;
    Q_EMIT selectedPersonaChanged();
}

void PersonaManager::setPersonas(const QList<Persona> &personas)
{
    if (m_personas == personas)
        return;
    m_personas = personas;
    Q_EMIT personasChanged();
}

void PersonaManager::loadAndMigrate()
{
    const bool loaded = loadPersonas();
    const QString legacyPrompt = m_defaults.string(SettingsKeys::legacySystemPrompt).value_or(QString());
    if (!legacyPrompt.isEmpty()) {
        // Migrating over an unreadable list would overwrite it; leave everything for a later run.
        if (!loaded)
            return;
        migrateLegacyPrompt(legacyPrompt);
    }
    restoreSelection();
}

bool PersonaManager::loadPersonas()
{
    const auto stored = m_defaults.data(SettingsKeys::personas);
    if (!stored) {
        setPersonas({});
        return true;
    }
    QString error;
    const auto decoded = Persona::decodeList(*stored, &error);
    if (decoded) {
        m_unreadableData.reset();
        setPersonas(*decoded);
        return true;
    }
    m_unreadableData = *stored;
    setPersonas({});
    printLine(QStringLiteral("PersonaManager: failed to decode stored personas; preserving stored data. Error: ")
              + error);
    return false;
}

void PersonaManager::savePersonas()
{
    const auto json = Persona::encodeList(m_personas);
    if (!json)
        return;
    if (m_unreadableData) {
        m_defaults.setData(unreadablePersonasKey, *m_unreadableData);
        m_unreadableData.reset();
    }
    m_defaults.setData(SettingsKeys::personas, *json);
}

void PersonaManager::saveSelectedPersona()
{
    if (m_selectedPersona)
        m_defaults.setString(SettingsKeys::selectedPersona, Uuid::text(m_selectedPersona->id));
    else
        m_defaults.remove(SettingsKeys::selectedPersona);
}

void PersonaManager::migrateLegacyPrompt(const QString &prompt)
{
    const bool migrated = std::any_of(m_personas.cbegin(), m_personas.cend(),
                                      [](const Persona &p) { return p.name == migratedPersonaName; });
    if (!migrated) {
        m_personas.append(newPersona(migratedPersonaName, prompt));
        Q_EMIT personasChanged();
        savePersonas();
    }
    m_defaults.remove(SettingsKeys::legacySystemPrompt);
}

void PersonaManager::restoreSelection()
{
    const auto id = Uuid::parse(m_defaults.string(SettingsKeys::selectedPersona).value_or(QString()));
    const qsizetype index = id ? indexOf(*id) : -1;
    setSelectedPersona(index >= 0 ? std::optional(m_personas.at(index)) : std::nullopt);
}

qsizetype PersonaManager::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_personas.size(); ++i) {
        if (m_personas.at(i).id == id)
            return i;
    }
    return -1;
}

void PersonaManager::addPersona(const QString &name, const QString &prompt)
{
    m_personas.append(newPersona(name, prompt));
    Q_EMIT personasChanged();
    savePersonas();
}

void PersonaManager::updatePersona(const Persona &persona, const QString &name, const QString &prompt)
{
    const qsizetype index = indexOf(persona.id);
    if (index < 0)
        return;
    Persona &stored = m_personas[index];
    stored.name = name;
    stored.prompt = prompt;
    stored.updatedAt = QDateTime::currentDateTimeUtc();
    Q_EMIT personasChanged();
    if (m_selectedPersona && m_selectedPersona->id == persona.id) {
        setSelectedPersona(m_personas.at(index));
        saveSelectedPersona();
    }
    savePersonas();
}

void PersonaManager::deletePersona(const Persona &persona)
{
    if (m_selectedPersona && m_selectedPersona->id == persona.id) {
        setSelectedPersona(std::nullopt);
        saveSelectedPersona();
    }
    if (m_personas.removeIf([&](const Persona &p) { return p.id == persona.id; }) > 0)
        Q_EMIT personasChanged();
    savePersonas();
}

int PersonaManager::selectedIndex(const QList<Persona> &list, bool includesNoneRow) const
{
    const int offset = includesNoneRow ? 1 : 0;
    if (!m_selectedPersona)
        return offset - 1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == m_selectedPersona->id)
            return int(i) + offset;
    }
    return offset - 1;
}
