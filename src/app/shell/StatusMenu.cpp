/*
 * Makes the keys written after a tab in the tray menu's item labels work while the menu is open.
 */
#include "app/shell/StatusMenu.h"

#include <QKeyEvent>
#include <QKeySequence>

StatusMenu::StatusMenu(QWidget *parent)
    : QMenu(parent)
{
}

void StatusMenu::keyPressEvent(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    for (QAction *action : actions()) {
        const qsizetype tab = action->text().indexOf(QLatin1Char('\t'));
        if (tab < 0 || !action->isEnabled())
            continue;
        if (QKeySequence(action->text().mid(tab + 1), QKeySequence::PortableText) == pressed) {
            // The menu is closed before the action is triggered, so the action runs with the menu
            // already gone.
            close();
            action->trigger();
            return;
        }
    }
    QMenu::keyPressEvent(event);
}
