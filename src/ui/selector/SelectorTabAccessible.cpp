/*
 * Gives screen readers a page-tab view of each selector tab button. Its name is the button's
 * title, its selected flag mirrors the button's checked state, and its press action clicks the
 * button. factory() chooses this interface or a plain page-tab-list widget interface by class
 * name.
 */
#include "ui/selector/SelectorTabAccessible.h"

#include "ui/selector/SelectorTabButton.h"
#include "ui/selector/SelectorTabControl.h"

SelectorTabAccessible::SelectorTabAccessible(SelectorTabButton *button)
    : QAccessibleWidget(button, QAccessible::PageTab)
{
}

SelectorTabButton *SelectorTabAccessible::button() const
{
    // The cast holds because factory() builds this interface only for objects whose class name is
    // SelectorTabButton.
    return static_cast<SelectorTabButton *>(widget());
}

QString SelectorTabAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return button()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State SelectorTabAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = button()->isSelected();
    return state;
}

QStringList SelectorTabAccessible::actionNames() const
{
    return {pressAction()};
}

void SelectorTabAccessible::doAction(const QString &actionName)
{
    // Disabled tabs ignore the press action.
    if (actionName == pressAction() && button()->isEnabled())
        button()->click();
}

QAccessibleInterface *SelectorTabAccessible::factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(SelectorTabButton::staticMetaObject.className()))
        return new SelectorTabAccessible(static_cast<SelectorTabButton *>(object));
    if (className == QLatin1String(SelectorTabControl::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::PageTabList);
    return nullptr;
}
