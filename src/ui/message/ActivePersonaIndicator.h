#pragma once

#include "engine/Persona.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class MessageIconButton;
class PersonaManager;
class PersonaPromptPopover;

// The chip above the conversation naming the selected persona. A click on it, or Space or Return while it
// has the keyboard (Tab reaches it and then its ×), opens the persona's prompt; its × clears the
// selection. Screen readers hear a button named after the persona. Frosted unless
// "kivo.disableFrostedGlass" is set, then a solid fill that brightens while the pointer is over it.
class ActivePersonaIndicator : public QWidget {
    Q_OBJECT
public:
    ActivePersonaIndicator(PersonaManager &personas, const Persona &persona, QWidget *parent = nullptr);

    void setPersona(const Persona &persona);
    Persona persona() const { return m_persona; }
    bool isHovered() const { return m_hovered; }
    bool disableFrostedGlass() const { return m_disableFrostedGlass; }
    // The chip's fill as painted now.
    QColor backgroundColor() const;
    // Test seams: clearButton(), isShowingPromptPopover(), for tests that click and read them.
    MessageIconButton *clearButton() const { return m_clear; }
    QString displayedName() const;
    bool isShowingPromptPopover() const { return !m_popover.isNull(); }
    PersonaPromptPopover *popover() const;

    // Clears and saves the selection.
    void clearPersona();
    void showPromptPopover();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovered(bool hovered);
    void readSettings();
    QRect nameRect() const;

    PersonaManager &m_personas;
    Persona m_persona;
    bool m_hovered = false;
    bool m_disableFrostedGlass = false;
    bool m_translucent = false;
    bool m_pressed = false;
    MessageIconButton *m_clear;
    QVariantAnimation m_hover;
    QPointer<PersonaPromptPopover> m_popover;
};
