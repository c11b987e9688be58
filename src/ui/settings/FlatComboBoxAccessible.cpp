/*
 * Gives FlatComboBox its accessible interface, handed out by factory. It reports the current text
 * as the value while keeping QAccessibleWidget's name and description. It exposes the popup's view
 * as its single child and reports expanded or collapsed from whether that view is visible. Press
 * and show-menu both toggle the popup.
 */
#include "ui/settings/FlatComboBoxAccessible.h"

#include "ui/settings/FlatComboBox.h"

#include <QAbstractItemView>

FlatComboBoxAccessible::FlatComboBoxAccessible(FlatComboBox *box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

QAccessibleInterface *FlatComboBoxAccessible::factory(const QString &className, QObject *object)
{
    // Only the FlatComboBox class name is answered. Any other name returns null, leaving the
    // object to other factories and Qt's defaults.
    if (className != QLatin1String(FlatComboBox::staticMetaObject.className()))
        return nullptr;
    auto *box = qobject_cast<FlatComboBox *>(object);
    // The cast guards against an object whose class name matches but which is not a FlatComboBox.
    return box ? new FlatComboBoxAccessible(box) : nullptr;
}

FlatComboBox *FlatComboBoxAccessible::box() const
{
    // The static_cast holds because the constructor takes only a FlatComboBox.
    return static_cast<FlatComboBox *>(widget());
}

QString FlatComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->currentText();
    // The name, the description and the rest as for any widget: its own name, or its buddy label's text.
    return QAccessibleWidget::text(t);
}

QAccessible::State FlatComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.hasPopup = true;
    // Expanded follows the list's visibility at the moment of asking, and collapsed is always its
    // opposite.
    state.expanded = box()->view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
}

int FlatComboBoxAccessible::childCount() const
{
    return 1;
}

QAccessibleInterface *FlatComboBoxAccessible::child(int index) const
{
    // Index 0 is the only valid child; every other index gives null.
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int FlatComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Returns -1 for anything but the popup list, including a null child.
    return child && child->object() == box()->view() ? 0 : -1;
}

QStringList FlatComboBoxAccessible::actionNames() const
{
    return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
}

void FlatComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName != QAccessibleActionInterface::showMenuAction()
        && actionName != QAccessibleActionInterface::pressAction())
        return QAccessibleWidget::doAction(actionName);
    // Both actions toggle: a visible list is closed and a hidden one opened. Any other action goes
    // to QAccessibleWidget.
    if (box()->view()->isVisible())
        box()->hidePopup();
    else
        box()->showPopup();
}
