#pragma once

#include "engine/Persona.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class UserDefaults;

// The personas and the selected one, kept in the user's settings. Main thread only.
class PersonaManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Persona> personas READ personas NOTIFY personasChanged)
    Q_PROPERTY(std::optional<Persona> selectedPersona READ selectedPersona WRITE setSelectedPersona NOTIFY
                   selectedPersonaChanged)
public:
    // Where a stored list that could not be read is kept before it is overwritten.
    static inline const QString unreadablePersonasKey = QStringLiteral("kivo.personas.unreadable");
    static inline const QString migratedPersonaName = QStringLiteral("(Migrated) Default");

    static PersonaManager &shared();
    // Loads and migrates the stored state at once.
    explicit PersonaManager(UserDefaults &defaults, QObject *parent = nullptr);

    QList<Persona> personas() const { return m_personas; }
    std::optional<Persona> selectedPersona() const { return m_selectedPersona; }
    // Callers pick a record from personas() (or none), then call saveSelectedPersona().
    void setSelectedPersona(const std::optional<Persona> &persona);

    void loadAndMigrate();
    // False when the stored list cannot be decoded; the stored value is then left alone.
    bool loadPersonas();
    void savePersonas();
    void saveSelectedPersona();

    void addPersona(const QString &name, const QString &prompt);
    // The persona's id decides which record changes.
    void updatePersona(const Persona &persona, const QString &name, const QString &prompt);
    void deletePersona(const Persona &persona);

    // Position of the selected persona in the list, shifted by one for a leading "none" row; -1 without that row
    // when nothing (or nothing listed) is selected.
    int selectedIndex(const QList<Persona> &list, bool includesNoneRow) const;

Q_SIGNALS:
    void personasChanged();
    void selectedPersonaChanged();

private:
    void setPersonas(const QList<Persona> &personas);
    void migrateLegacyPrompt(const QString &prompt);
    void restoreSelection();
    qsizetype indexOf(const QUuid &id) const;

    UserDefaults &m_defaults;
    QList<Persona> m_personas;
    std::optional<Persona> m_selectedPersona;
    // The bytes of a stored list that failed to decode in this run.
    std::optional<QByteArray> m_unreadableData;
};
