/*
 * Marks menu actions as destructive with a dynamic property on the QAction. When the menu builds
 * each item's style option, it recolours the text roles of enabled marked items with the
 * destructive colour, resolved against that item's palette. isDestructive is static, so code
 * outside the menu can test any action for the mark.
 */
#include "ui/settings/ActionsMenu.h"

#include "ui/design/DesignSystem.h"

#include <QStyleOptionMenuItem>

namespace {
const char *const destructiveProperty = "kivoDestructive";
}

ActionsMenu::ActionsMenu(QWidget *parent)
    : QMenu(parent)
{
}

QAction *ActionsMenu::addDestructiveAction(const QString &text)
{
    QAction *action = addAction(text);
    action->setProperty(destructiveProperty, true);
    return action;
}

bool ActionsMenu::isDestructive(const QAction *action)
{
    // A null action counts as not destructive, and so does an action without the property, because
    // an invalid QVariant converts to false.
    return action && action->property(destructiveProperty).toBool();
}

void ActionsMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    // Disabled destructive items keep the disabled colours the base class set up.
    if (!isDestructive(action) || !action->isEnabled())
        return;
    // The highlighted item keeps the highlight's text colour, which stays legible on it.
    const QColor destructive = DesignSystem::Colors::destructive.resolve(option->palette);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, destructive);
}
