#pragma once

#include "engine/Persona.h"
#include "ui/chat/SummaryCard.h"

#include <optional>

class ElidedLabel;
class IconButton;

// The card of the selected persona: "Persona:" with its name, or "None". While a persona is shown and a
// clear action is given, a clear button ends the row; it runs the clear action only, never the tap.
class PersonaInfoCard : public SummaryCard {
    Q_OBJECT
public:
    explicit PersonaInfoCard(QWidget *parent = nullptr);

    const std::optional<Persona> &persona() const { return m_persona; }
    void setPersona(const std::optional<Persona> &persona);
    // No action: no clear button.
    void setOnClear(Action action);

    QString personaText() const;
    IconButton *clearButton() const { return m_clear; }
    bool showsClearButton() const;

private:
    void refresh();

    std::optional<Persona> m_persona;
    Action m_onClear;
    ElidedLabel *m_name;
    IconButton *m_clear;
};
