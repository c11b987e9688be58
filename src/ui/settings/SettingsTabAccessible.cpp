#include "ui/settings/SettingsTabAccessible.h"

#include "ui/settings/SettingsTabBar.h"

#include <QWindow>

SettingsTabAccessible::SettingsTabAccessible(SettingsTabBar *bar, int index)
    : m_bar(bar)
    , m_index(index)
{
}

bool SettingsTabAccessible::isValid() const
{
    return m_bar && m_index >= 0 && m_index < m_bar->count();
}

QWindow *SettingsTabAccessible::window() const
{
    return m_bar ? m_bar->window()->windowHandle() : nullptr;
}

QAccessibleInterface *SettingsTabAccessible::parent() const
{
    return m_bar ? QAccessible::queryAccessibleInterface(m_bar.data()) : nullptr;
}

QString SettingsTabAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name)
        return {};
    return m_bar->tabText(m_index);
}

QRect SettingsTabAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_bar->tabRect(m_index);
    return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SettingsTabAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const bool current = m_bar->currentIndex() == m_index;
    state.selectable = true;
    state.selected = current;
    state.focusable = true;
    state.focused = current && m_bar->hasFocus();
    state.disabled = !m_bar->isTabEnabled(m_index);
    state.invisible = !m_bar->isVisible();
    return state;
}

void *SettingsTabAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList SettingsTabAccessible::actionNames() const
{
    return {pressAction()};
}

void SettingsTabAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && isValid())
        m_bar->setCurrentIndex(m_index);
}
