#pragma once

#include "engine/Persona.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PersonaEditView;
class PersonaListView;
class PersonaManager;
class PersonaPageButton;
class PersonaRowView;
class QMessageBox;
class SelectedPersonaCard;
class StyledLabel;

// The "Personas" page: the add button (and the clear button while a persona is current), the current
// persona's card or the no-persona card, the list of personas and a short explanation. Choosing a row
// makes its persona current; the editor sheet creates and edits personas; a deletion is confirmed in an
// alert. Everything lives in the persona store, which the page follows from any source of change.
class SystemPromptSettingsView : public QWidget {
    Q_OBJECT
public:
    SystemPromptSettingsView(PersonaManager &personaManager, int contentPadding, QWidget *parent = nullptr);

    PersonaPageButton *addButton() const { return m_addButton; }
    // Test seams: clearButton() to deleteAlert(), the parts tests click and read as a user would.
    // Shown only while a persona is current.
    PersonaPageButton *clearButton() const { return m_clearButton; }
    SelectedPersonaCard *selectedCard() const { return m_selectedCard; }
    QWidget *noPersonaCard() const { return m_noPersonaCard; }
    PersonaListView *list() const { return m_list; }
    // The open editor sheet and delete confirmation; null while closed.
    PersonaEditView *editorSheet() const;
    QMessageBox *deleteAlert() const;
    // The alert telling that a selection or deletion could not be saved; null while closed.
    QMessageBox *saveFailureAlert() const;

    // Opens the editor on a new, blank persona; nothing is stored until it is saved.
    void addPersona();
    void editPersona(const Persona &persona);
    void selectPersona(const Persona &persona);
    void clearSelection();
    void confirmDelete(const Persona &persona);

private:
    QWidget *makeNoPersonaCard();
    PersonaRowView *makeRow(const Persona &persona);
    void refresh();

    PersonaManager &m_personaManager;
    const int m_contentPadding;
    PersonaPageButton *m_addButton;
    PersonaPageButton *m_clearButton;
    QWidget *m_clearCard = nullptr;
    SelectedPersonaCard *m_selectedCard = nullptr;
    QWidget *m_noPersonaCard = nullptr;
    StyledLabel *m_noPersonaHint = nullptr;
    PersonaListView *m_list;
    QPointer<PersonaEditView> m_editor;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QMessageBox> m_saveFailureAlert;
    std::optional<Persona> m_personaToDelete;
};
