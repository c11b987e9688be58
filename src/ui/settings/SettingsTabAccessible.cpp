/*
 * Presents one tab of a SettingsTabBar to accessibility tools: its name, its screen rectangle, its
 * state, and a press action that selects it.
 */
#include "ui/settings/SettingsTabAccessible.h"

#include "ui/settings/SettingsTabBar.h"

SettingsTabAccessible::SettingsTabAccessible(SettingsTabBar *bar, int index)
    : WidgetPartAccessible(bar, index)
{
}

SettingsTabBar *SettingsTabAccessible::bar() const
{
    return static_cast<SettingsTabBar *>(host());
}

bool SettingsTabAccessible::isValid() const
{
    // A null bar or an index outside the bar's tabs counts as invalid, and each method then
    // returns empty values.
    return bar() && index() >= 0 && index() < bar()->count();
}

QString SettingsTabAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name)
        return {};
    return bar()->tabText(index());
}

QRect SettingsTabAccessible::rect() const
{
    if (!isValid())
        return {};
    // tabRect is in the bar's coordinates, so its corner is mapped to screen coordinates.
    const QRect local = bar()->tabRect(index());
    return QRect(bar()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SettingsTabAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const bool current = bar()->currentIndex() == index();
    state.selectable = true;
    state.selected = current;
    state.focusable = true;
    // The tab is focused only when it is the current tab and the bar holds the keyboard.
    state.focused = current && bar()->hasFocus();
    state.disabled = !bar()->isTabEnabled(index());
    // Invisible follows the whole bar, not the single tab.
    state.invisible = !bar()->isVisible();
    return state;
}

void SettingsTabAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && isValid())
        bar()->setCurrentIndex(index());
}
