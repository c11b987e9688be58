#pragma once

#include "engine/Persona.h"
#include "ui/chat/SummaryCard.h"

#include <optional>

class ElidedLabel;
class IconButton;

// The card of the selected persona: "Persona:" with its name, or "None". While a persona is shown, a
// clear button ends the row; it asks for the persona to be cleared (clearRequested), never clicks the card.
class PersonaInfoCard : public SummaryCard {
    Q_OBJECT
public:
    explicit PersonaInfoCard(QWidget *parent = nullptr);

    const std::optional<Persona> &persona() const { return m_persona; }
    void setPersona(const std::optional<Persona> &persona);

    // Test seams: personaText(), clearButton(), showsClearButton(), for tests that click and read them.
    QString personaText() const;
    IconButton *clearButton() const { return m_clear; }
    bool showsClearButton() const;

Q_SIGNALS:
    void clearRequested();

private:
    void refresh();

    std::optional<Persona> m_persona;
    ElidedLabel *m_name;
    IconButton *m_clear;
};
