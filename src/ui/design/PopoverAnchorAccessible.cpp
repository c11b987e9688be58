/*
 * Extends the anchor's accessible interface with the open popover as one extra child. That child
 * sits at the index equal to the widget's own child count, and each call looks it up again through
 * Popover::openOn.
 */
#include "ui/design/PopoverAnchorAccessible.h"

#include "ui/design/Popover.h"

PopoverAnchorAccessible::PopoverAnchorAccessible(QWidget *anchor, QAccessible::Role role)
    : QAccessibleWidget(anchor, role)
{
}

Popover *PopoverAnchorAccessible::popover() const
{
    return Popover::openOn(widget());
}

int PopoverAnchorAccessible::childCount() const
{
    // With 3 own children and an open popover the count is 4, and child(3) is the popover.
    return QAccessibleWidget::childCount() + (popover() ? 1 : 0);
}

QAccessibleInterface *PopoverAnchorAccessible::child(int index) const
{
    const int own = QAccessibleWidget::childCount();
    if (index == own) {
        Popover *open = popover();
        return open ? QAccessible::queryAccessibleInterface(open) : nullptr;
    }
    return QAccessibleWidget::child(index);
}

int PopoverAnchorAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    Popover *open = popover();
    if (open && child && child->object() == open)
        return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
}

QAccessible::State PopoverAnchorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.hasPopup = true;
    state.expandable = true;
    // Expanded follows whether a visible popover is found at the moment of asking.
    state.expanded = popover() != nullptr;
    return state;
}

QStringList PopoverAnchorAccessible::actionNames() const
{
    // The press action is listed first, ahead of the base actions.
    return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
}

void PopoverAnchorAccessible::doAction(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction())
        openPopover();
    else
        QAccessibleWidget::doAction(actionName);
}
