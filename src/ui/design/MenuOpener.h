#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;
class QContextMenuEvent;
class QMenu;
class QPoint;

// How every menu of the app opens. Opened by the keyboard (Space, Return or Enter on its button, the menu
// key, Shift+F10, F10), a menu has its first enabled item active: a screen reader speaks that item as the
// menu shows, and the arrows and Return go on from it. Opened by the pointer, no item is active, as menus
// are.
//
// Installed on a button, it opens the button's menu below the button, lined up with the button's left or
// right edge, on a click, or on Space, Return or Enter while the button has the keyboard; a press that
// assistive technology asks for counts as the keyboard.
class MenuOpener : public QObject {
    Q_OBJECT
public:
    enum class OpenedBy { Pointer, Keyboard };
    // The menu to show at an opening: a new one that deletes itself when closed, or one that is kept.
    using MenuSource = std::function<QMenu *()>;

    // The opener is a child of button.
    static MenuOpener *install(QAbstractButton *button, MenuSource menu, Qt::AlignmentFlag edge = Qt::AlignLeft);

    // Opens the button's menu below it now, as by says; returns the menu.
    QMenu *open(OpenedBy by);

    // Shows menu with its top left corner at a point of the screen, as by says.
    static void popup(QMenu *menu, const QPoint &at, OpenedBy by);
    // How the user asked for a context menu.
    static OpenedBy openedBy(const QContextMenuEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuOpener(QAbstractButton *button, MenuSource menu, Qt::AlignmentFlag edge);

    QAbstractButton *m_button;
    MenuSource m_menu;
    Qt::AlignmentFlag m_edge;
    // The click that comes next is the pointer's: it was let go over the button.
    bool m_pointerClick = false;
};
