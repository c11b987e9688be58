#pragma once

#include "engine/Persona.h"
#include "ui/settings/RoundedPanel.h"

class ElidedLabel;
class IconButton;
class PersonaManager;
class QPlainTextEdit;
class StyledLabel;

// The current persona on the personas page: its name, an "Active" badge whose small button clears the
// current persona (through the store), and its system prompt, selectable and scrolling inside the card;
// "No system prompt set" for an empty prompt. Updated in place when the current persona changes.
class SelectedPersonaCard : public RoundedPanel {
    Q_OBJECT
public:
    SelectedPersonaCard(const Persona &persona, PersonaManager &personaManager, QWidget *parent = nullptr);

    const Persona &persona() const { return m_persona; }
    void setPersona(const Persona &persona);

    // Test seams: nameLabel() to noPromptLabel(), the parts tests click and read as a user would.
    ElidedLabel *nameLabel() const { return m_name; }
    IconButton *clearButton() const { return m_clear; }
    // Shown while the prompt is not empty.
    QPlainTextEdit *promptView() const { return m_prompt; }
    // Shown while the prompt is empty.
    StyledLabel *noPromptLabel() const { return m_noPrompt; }

private:
    QWidget *makeBadge();
    void refresh();

    Persona m_persona;
    PersonaManager &m_personaManager;
    ElidedLabel *m_name;
    IconButton *m_clear;
    QWidget *m_promptArea;
    QPlainTextEdit *m_prompt;
    StyledLabel *m_noPrompt;
};
