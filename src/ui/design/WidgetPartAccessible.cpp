/*
 * Ties a part's accessible interface to its host widget through a guarded pointer, so window and
 * parent give null once the host is destroyed. The press action is offered only while canBePressed
 * holds.
 */
#include "ui/design/WidgetPartAccessible.h"

#include <QWidget>
#include <QWindow>

WidgetPartAccessible::WidgetPartAccessible(QWidget *host, int index)
    : m_host(host)
    , m_index(index)
{
}

QWindow *WidgetPartAccessible::window() const
{
    return m_host ? m_host->window()->windowHandle() : nullptr;
}

QAccessibleInterface *WidgetPartAccessible::parent() const
{
    return m_host ? QAccessible::queryAccessibleInterface(m_host.data()) : nullptr;
}

void *WidgetPartAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface && canBePressed())
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList WidgetPartAccessible::actionNames() const
{
    return canBePressed() ? QStringList{pressAction()} : QStringList();
}
