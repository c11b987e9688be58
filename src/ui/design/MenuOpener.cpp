/*
 * Opens menus from a button or a context-menu request and, when the keyboard asked, makes the
 * first usable item active. On a button, an event filter notes whether the next click comes from a
 * left-button release over it, and opens the menu itself on Return or Enter; the clicked signal
 * then opens it as pointer or keyboard. popup and openedBy serve context menus without a button.
 */
#include "ui/design/MenuOpener.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <utility>

MenuOpener::MenuOpener(QAbstractButton *button, MenuSource menu, Qt::AlignmentFlag edge)
    : QObject(button)
    , m_button(button)
    , m_menu(std::move(menu))
    , m_edge(edge)
{
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this] {
        // Reading and clearing together means a later click by Space, or one that assistive
        // technology asks for, counts as the keyboard.
        const bool pointer = std::exchange(m_pointerClick, false);
        open(pointer ? OpenedBy::Pointer : OpenedBy::Keyboard);
    });
}

MenuOpener *MenuOpener::install(QAbstractButton *button, MenuSource menu, Qt::AlignmentFlag edge)
{
    return new MenuOpener(button, std::move(menu), edge);
}

QMenu *MenuOpener::open(OpenedBy by)
{
    QMenu *menu = m_menu();
    if (!menu)
        return nullptr;
    // For the right edge the menu moves left by its width less the button's: a 30 wide button and
    // a 200 wide menu give -170.
    QPoint at = m_button->mapToGlobal(QPoint(0, m_button->height()));
    if (m_edge == Qt::AlignRight)
        at.rx() += m_button->width() - menu->sizeHint().width();
    popup(menu, at, by);
    return menu;
}

void MenuOpener::popup(QMenu *menu, const QPoint &at, OpenedBy by)
{
    menu->popup(at);
    // Opened by the pointer, no item is active.
    if (by != OpenedBy::Keyboard)
        return;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // The first item that is visible, enabled and not a separator.
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            // The menu tells assistive technology that the item has the focus.
            menu->setActiveAction(action);
            return;
        }
    }
}

MenuOpener::OpenedBy MenuOpener::openedBy(const QContextMenuEvent *event)
{
    return event->reason() == QContextMenuEvent::Keyboard ? OpenedBy::Keyboard : OpenedBy::Pointer;
}

bool MenuOpener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Any key press means the next click is not the pointer's.
        m_pointerClick = false;
        // Space clicks the button; Return and Enter, which a button lets through, open the menu too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier) && m_button->isEnabled()) {
            // Consuming the key keeps the button from seeing it; a modifier other than the keypad
            // one, such as Shift, leaves the key to the button.
            open(OpenedBy::Keyboard);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button release inside the button marks the next click as the pointer's.
        m_pointerClick = mouse->button() == Qt::LeftButton && m_button->rect().contains(mouse->position().toPoint());
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
