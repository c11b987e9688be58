/*
 * Keeps the persona list and the selection in step with UserDefaults. Each change is built on a
 * copy and written first; it is applied to memory and signalled only after the write succeeded.
 * Loading decodes the stored list and sets aside an unreadable value, so the next list write backs
 * it up under a time-stamped key in the same batch. It then migrates a legacy single prompt into a
 * persona and finally restores the stored selection by id. Write failures are kept in
 * m_saveFailure and reported through saveFailed().
 */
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
    // Created on first use and never deleted.
    static PersonaManager *instance = new PersonaManager(UserDefaults::standard());
    return *instance;
}

PersonaManager::PersonaManager(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // No slot can be connected yet, so signals emitted while loading reach nobody.
    loadAndMigrate();
}

void PersonaManager::setSelectedPersona(const std::optional<Persona> &persona)
{
    // The comparison covers every field, so an edited record with the same id still emits.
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
    // An invalid variant means the key is absent: an empty list that counts as loaded.
    const QVariant stored = m_defaults.value(SettingsKeys::personas);
    if (!stored.isValid()) {
        setPersonas({});
        return true;
    }
    // Preset for values not stored as bytes; decodeList gets the pointer so it can give its own
    // reason.
    QString error = QStringLiteral("the stored value is not data");
    const auto decoded = stored.typeId() == QMetaType::QByteArray ? Persona::decodeList(stored.toByteArray(), &error)
                                                                  : std::nullopt;
    if (decoded) {
        m_unreadableValue = QVariant();
        setPersonas(*decoded);
        return true;
    }
    m_unreadableValue = stored;
    setPersonas({});
    printLine(QStringLiteral("PersonaManager: failed to decode stored personas; preserving stored data. Error: ")
              + error);
    return false;
}

bool PersonaManager::write(const QList<std::pair<QString, QVariant>> &changes)
{
    if (m_defaults.writeNow(changes)) {
        m_saveFailure.clear();
        return true;
    }
    m_saveFailure = m_defaults.writeFailure();
    Q_EMIT saveFailed(m_saveFailure);
    return false;
}

bool PersonaManager::writePersonas(const QList<Persona> &personas, const QList<std::pair<QString, QVariant>> &more)
{
    const auto json = Persona::encodeList(personas);
    if (!json)
        return true;
    QList<UserDefaults::Change> changes;
    if (m_unreadableValue.isValid()) {
        const QString base = unreadablePersonasKey + QLatin1Char('.')
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        QString key = base;
        // Numbering starts at 2, so keys run base, base-2, base-3 until one is free.
        for (int number = 2; m_defaults.contains(key); ++number)
            key = base + QLatin1Char('-') + QString::number(number);
        // The copy is written in the same batch as the new list that replaces it.
        changes.append({key, m_unreadableValue});
    }
    changes.append({SettingsKeys::personas, *json});
    changes.append(more);
    if (!write(changes))
        return false;
    // Backed up once; cleared so later saves make no further copies.
    m_unreadableValue = QVariant();
    return true;
}

bool PersonaManager::saveSelectedPersona()
{
    if (write({{SettingsKeys::selectedPersona,
                m_selectedPersona ? QVariant(Uuid::text(m_selectedPersona->id)) : QVariant()}}))
        return true;
    // What is shown is what is stored.
    restoreSelection();
    return false;
}

void PersonaManager::migrateLegacyPrompt(const QString &prompt)
{
    // Any persona with this name counts as migrated, so a run after the list was written but the
    // legacy key was not cleared adds no duplicate.
    const bool migrated = std::any_of(m_personas.cbegin(), m_personas.cend(),
                                      [](const Persona &p) { return p.name == migratedPersonaName; });
    if (!migrated) {
        const QList<Persona> personas = m_personas + QList<Persona>{newPersona(migratedPersonaName, prompt)};
        // Not written: the old prompt stays stored for a later run.
        if (!writePersonas(personas))
            return;
        setPersonas(personas);
    }
    // Its result is not checked here; a failure still reaches saveFailed(), and the next run
    // repeats the clearing.
    write({{SettingsKeys::legacySystemPrompt, QVariant()}});
}

void PersonaManager::restoreSelection()
{
    // A missing, unparsable or stale id all end in no selection.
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

bool PersonaManager::addPersona(const QString &name, const QString &prompt)
{
    // The new list is built aside; m_personas only changes after writePersonas succeeded.
    const QList<Persona> personas = m_personas + QList<Persona>{newPersona(name, prompt)};
    if (!writePersonas(personas))
        return false;
    setPersonas(personas);
    return true;
}

bool PersonaManager::updatePersona(const Persona &persona, const QString &name, const QString &prompt)
{
    const qsizetype index = indexOf(persona.id);
    // An id not in the list changes nothing and reports success.
    if (index < 0)
        return true;
    QList<Persona> personas = m_personas;
    Persona &stored = personas[index];
    stored.name = name;
    stored.prompt = prompt;
    // createdAt is kept; only updatedAt moves.
    stored.updatedAt = QDateTime::currentDateTimeUtc();
    if (!writePersonas(personas))
        return false;
    setPersonas(personas);
    // The selection is a copy, so it is refreshed with the edited fields and its id is stored
    // again.
    if (m_selectedPersona && m_selectedPersona->id == persona.id) {
        setSelectedPersona(m_personas.at(index));
        saveSelectedPersona();
    }
    return true;
}

bool PersonaManager::deletePersona(const Persona &persona)
{
    QList<Persona> personas = m_personas;
    personas.removeIf([&](const Persona &p) { return p.id == persona.id; });
    const bool selected = m_selectedPersona && m_selectedPersona->id == persona.id;
    // List and selection go in one write: never a stored selection of a persona that is gone.
    QList<std::pair<QString, QVariant>> selection;
    if (selected)
        selection.append({SettingsKeys::selectedPersona, QVariant()});
    if (!writePersonas(personas, selection))
        return false;
    // The selection is cleared before the list changes, so personasChanged listeners never see a
    // selection missing from the list.
    if (selected)
        setSelectedPersona(std::nullopt);
    setPersonas(personas);
    return true;
}

// With list [A, B, C] and B selected, the result is 2 with the none row and 1 without; with
// nothing selected, it is 0 and -1.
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
