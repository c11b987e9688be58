#include "ui/selector/SelectorRowAccessible.h"

#include "ui/selector/SelectorListCanvas.h"

#include <QWidget>
#include <QWindow>

SelectorRowAccessible::SelectorRowAccessible(SelectorListCanvas *canvas, int row)
    : m_canvas(canvas)
    , m_row(row)
{
}

bool SelectorRowAccessible::isValid() const
{
    return m_canvas && m_canvas->rowItem(m_row);
}

QWindow *SelectorRowAccessible::window() const
{
    return m_canvas ? m_canvas->window()->windowHandle() : nullptr;
}

QAccessibleInterface *SelectorRowAccessible::parent() const
{
    return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr;
}

QString SelectorRowAccessible::text(QAccessible::Text t) const
{
    const SelectorListItem *item = m_canvas ? m_canvas->rowItem(m_row) : nullptr;
    if (!item)
        return {};
    switch (t) {
    case QAccessible::Name:
        return item->title;
    case QAccessible::Description:
        return item->description;
    default:
        return {};
    }
}

QRect SelectorRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_canvas->rowRect(m_row).toAlignedRect();
    return QRect(m_canvas->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SelectorRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const SelectorListItem *item = m_canvas->rowItem(m_row);
    state.selectable = true;
    state.focusable = true;
    state.checkable = true;
    state.checked = item->checked;
    const bool highlighted = m_canvas->selectedRow() == m_row;
    state.selected = highlighted;
    state.focused = highlighted;
    state.active = highlighted;
    const QRect visible = m_canvas->visibleRegion().boundingRect();
    state.invisible = !m_canvas->isVisible();
    state.offscreen = !visible.intersects(m_canvas->rowRect(m_row).toAlignedRect());
    return state;
}

void *SelectorRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList SelectorRowAccessible::actionNames() const
{
    return {pressAction()};
}

void SelectorRowAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && isValid())
        Q_EMIT m_canvas->rowClicked(m_row);
}
