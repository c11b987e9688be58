#pragma once

#include "engine/Persona.h"
#include "ui/design/Popover.h"

#include <optional>

class QLabel;
class QScrollArea;

// The popover of a persona chip: the persona's name, a button that opens the persona settings, and
// the whole system prompt (scrolling above 200 points). It opens with the keyboard on the prompt, which a
// screen reader reads out (the arrows and page keys scroll it), and Tab goes on to the edit button.
class PersonaPromptPopover : public Popover {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 300;
    static constexpr int maxPromptHeight = 200;

    explicit PersonaPromptPopover(const std::optional<Persona> &persona, QWidget *anchor = nullptr);

    // Shows a popover for persona attached to anchor: above it, or below where there is no room.
    static PersonaPromptPopover *showFor(QWidget *anchor, const Persona &persona);

    // Test seam: promptLabel(), for tests that click and read it as a user would.
    QLabel *promptLabel() const { return m_prompt; }
    QWidget *editButton() const { return m_edit; }
    // Asks for the settings window on its "Personas" page.
    static void openPersonaSettings();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_prompt = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_edit = nullptr;
};
