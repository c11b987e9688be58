#pragma once

#include "engine/Persona.h"
#include "ui/settings/SettingsSheet.h"

#include <QPointer>

#include <optional>

class NativeTextEditor;
class PersonaManager;
class ProminentButton;
class QMessageBox;
class QPushButton;
class TextInputField;

// The sheet that creates or edits a persona: its name and its system prompt, with "Cancel" and the save
// button under them, always in view. A settings sheet; Escape, "Cancel" and the header's close button
// discard the edits. Saving (the save button,
// Ctrl+Return, or Return in the name field) trims both texts, refuses an empty name, the reserved name
// "None" in any case and the exact name of another persona, each in an alert, and otherwise stores the
// persona and closes. A persona with an empty name stands for a new one.
class PersonaEditView : public SettingsSheet {
    Q_OBJECT
public:
    PersonaEditView(PersonaManager &personaManager, const std::optional<Persona> &persona, int contentPadding,
                    QWidget *parent = nullptr);

    const std::optional<Persona> &persona() const { return m_persona; }
    bool isEditing() const;
    QString title() const;
    QString name() const;
    QString prompt() const;
    // The name, trimmed, is not empty.
    bool canSave() const;
    void savePersona();

    TextInputField *nameField() const { return m_name; }
    // Test seams: promptEditor(), cancelButton(), saveButton(), for tests that click and read them.
    NativeTextEditor *promptEditor() const { return m_prompt; }
    QPushButton *cancelButton() const { return m_cancel; }
    ProminentButton *saveButton() const { return m_save; }
    // The validation alert while it is open.
    QMessageBox *alert() const;

private:
    // A persona with a name is edited; one without stands for a new one.
    static bool isEditing(const std::optional<Persona> &persona);
    QWidget *makePromptBox();
    void showAlert(const QString &message);

    PersonaManager &m_personaManager;
    const std::optional<Persona> m_persona;
    TextInputField *m_name;
    NativeTextEditor *m_prompt;
    QPushButton *m_cancel;
    ProminentButton *m_save;
    QPointer<QMessageBox> m_alert;
};
