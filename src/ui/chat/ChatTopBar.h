#pragma once

#include "engine/Persona.h"

#include <QWidget>

#include <optional>

class ActivePersonaIndicator;
class AppState;
class PersonaManager;
class QVariantAnimation;
class SearchBar;

// The bar above the conversation: the find bar while find is open, otherwise the chip of the active
// persona. It slides in and out over its 42 points of height.
class ChatTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 42;

    ChatTopBar(AppState &appState, PersonaManager &personas, QWidget *parent = nullptr);

    // Shows or hides the bar (animated unless told otherwise) with the find bar or the persona chip.
    void present(bool shown, bool search, const std::optional<Persona> &persona, bool animated = true);
    // Test seams: whether the bar is shown, and its persona chip.
    bool isPresented() const { return m_presented; }
    // Made the first time it is shown (a window may never show it); null until then.
    ActivePersonaIndicator *personaChip() const { return m_personaChip; }

private:
    AppState &m_appState;
    PersonaManager &m_personas;
    SearchBar *m_searchBar = nullptr;
    ActivePersonaIndicator *m_personaChip = nullptr;
    QVariantAnimation *m_animation;
    bool m_presented = false;
};
