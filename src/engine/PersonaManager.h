#pragma once

#include "engine/Persona.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class UserDefaults;

// The personas and the selected one, kept in the user's settings. Every write is checked: when the
// settings file cannot be written, the list stays as stored, saveFailed() tells why, and
// saveFailure() keeps the reason until a later save succeeds. A stored list that cannot be read
// (undecodable, or not stored as data) is kept aside under unreadablePersonasKey + ".<UTC time>"
// before the first save writes over it; earlier copies are never overwritten. Main thread only.
class PersonaManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Persona> personas READ personas NOTIFY personasChanged)
    Q_PROPERTY(std::optional<Persona> selectedPersona READ selectedPersona WRITE setSelectedPersona NOTIFY
                   selectedPersonaChanged)
public:
    // Where a stored list that could not be read is kept before it is overwritten: this key, a dot and
    // the UTC time of the save (a further "-2", "-3"... should that key be taken).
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
    // When the selection cannot be written, the selection goes back to the stored one.
    bool saveSelectedPersona();

    // These return false when the settings file could not be written (saveFailure() says why); nothing
    // changed then.
    bool addPersona(const QString &name, const QString &prompt);
    // The persona's id decides which record changes.
    bool updatePersona(const Persona &persona, const QString &name, const QString &prompt);
    bool deletePersona(const Persona &persona);

    // Position of the selected persona in the list, shifted by one for a leading "none" row; -1 without that row
    // when nothing (or nothing listed) is selected.
    int selectedIndex(const QList<Persona> &list, bool includesNoneRow) const;

    // Why the last save of the list or the selection failed, in words for the user; empty once a save
    // succeeded.
    QString saveFailure() const { return m_saveFailure; }

Q_SIGNALS:
    void personasChanged();
    void selectedPersonaChanged();
    // A change could not be written to the settings file and was not made.
    void saveFailed(const QString &description);

private:
    void setPersonas(const QList<Persona> &personas);
    void migrateLegacyPrompt(const QString &prompt);
    void restoreSelection();
    qsizetype indexOf(const QUuid &id) const;
    // Writes personas as the stored list, with any further changes in the same write; false (nothing
    // changed) when the file could not be written.
    bool writePersonas(const QList<Persona> &personas, const QList<std::pair<QString, QVariant>> &more = {});
    bool write(const QList<std::pair<QString, QVariant>> &changes);

    UserDefaults &m_defaults;
    QList<Persona> m_personas;
    std::optional<Persona> m_selectedPersona;
    // The stored value of a list that could not be read in this run.
    QVariant m_unreadableValue;
    QString m_saveFailure;
};
