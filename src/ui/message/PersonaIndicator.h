#pragma once

#include "engine/Persona.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class PersonaManager;
class PersonaPromptPopover;

// The chip in an answer's header naming the persona the answer was generated with, looked up by
// identifier on every change of the persona store; nothing when the answer has no persona or the
// persona is gone. A click opens the persona's prompt; the chip takes the whole click, press and release.
// Tab reaches it (with a ring), and Space, Return or Enter open the prompt, which gives the keyboard back
// to the chip when it closes; screen readers hear a button named after the persona.
class PersonaIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PersonaIndicator(PersonaManager &personas, QWidget *parent = nullptr);

    void setPersonaId(const std::optional<QUuid> &personaId);
    // The persona shown, or none.
    std::optional<Persona> persona() const { return m_persona; }
    // The chip's text as drawn at its current width.
    QString displayedName() const;
    // Test seam: whether the prompt popover is open.
    bool isShowingPromptPopover() const { return !m_popover.isNull(); }
    PersonaPromptPopover *popover() const;
    void showPromptPopover();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void lookUp();
    QRect nameRect() const;

    PersonaManager &m_personas;
    std::optional<QUuid> m_personaId;
    std::optional<Persona> m_persona;
    QPointer<PersonaPromptPopover> m_popover;
    bool m_pressed = false;
};
