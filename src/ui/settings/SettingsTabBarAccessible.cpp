/*
 * Exposes the settings tab bar to accessibility tools as a page tab list whose children are its
 * tabs. Each child comes from the bar's tabInterface cache, so a given index gives the same object
 * on every call. Lookups by index, by screen point and by focus all reduce to a tab index and go
 * through child().
 */
#include "ui/settings/SettingsTabBarAccessible.h"

#include "ui/settings/SettingsTabAccessible.h"
#include "ui/settings/SettingsTabBar.h"

SettingsTabBarAccessible::SettingsTabBarAccessible(SettingsTabBar *bar)
    : QAccessibleWidget(bar, QAccessible::PageTabList)
{
}

SettingsTabBar *SettingsTabBarAccessible::bar() const
{
    return static_cast<SettingsTabBar *>(widget());
}

QString SettingsTabBarAccessible::text(QAccessible::Text t) const
{
    // The widget's own name, never the label of the tab shown (Qt's tab bar names itself after that).
    if (t == QAccessible::Name)
        return widget()->accessibleName();
    return QAccessibleWidget::text(t);
}

int SettingsTabBarAccessible::childCount() const
{
    return bar()->count();
}

QAccessibleInterface *SettingsTabBarAccessible::child(int index) const
{
    return bar()->tabInterface(index);
}

int SettingsTabBarAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A null pointer, anything with its own QObject, or anything parented elsewhere gets -1. Only
    // after these checks is the interface cast to SettingsTabAccessible to read its index.
    if (!child || child->object() || child->parent() != this)
        return -1;
    return static_cast<const SettingsTabAccessible *>(child)->index();
}

QAccessibleInterface *SettingsTabBarAccessible::childAt(int x, int y) const
{
    // x and y are screen coordinates. Off any tab, tabAt gives -1, which child() turns into null.
    return child(bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface *SettingsTabBarAccessible::focusChild() const
{
    // When the bar lacks focus no tab is reported as focused, even though one is current.
    return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
}

QAccessibleInterface *SettingsTabBarAccessible::factory(const QString &className, QObject *object)
{
    if (className == QLatin1String(SettingsTabBar::staticMetaObject.className()) && object && object->isWidgetType())
        return new SettingsTabBarAccessible(static_cast<SettingsTabBar *>(object));
    // Returning null leaves the object to other factories or to Qt's own interfaces.
    return nullptr;
}
