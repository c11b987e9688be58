#include "ui/selector/SelectorItemAccessible.h"

#include "ui/selector/SelectorListCanvas.h"

#include <QWidget>
#include <QWindow>

SelectorItemAccessible::SelectorItemAccessible(SelectorListCanvas *canvas, int item)
    : m_canvas(canvas)
    , m_item(item)
{
}

const SelectorListItem *SelectorItemAccessible::listItem() const
{
    if (!m_canvas || m_item < 0 || m_item >= m_canvas->items().size())
        return nullptr;
    return &m_canvas->items().at(m_item);
}

bool SelectorItemAccessible::isValid() const
{
    return listItem() != nullptr;
}

QWindow *SelectorItemAccessible::window() const
{
    return m_canvas ? m_canvas->window()->windowHandle() : nullptr;
}

QAccessibleInterface *SelectorItemAccessible::parent() const
{
    return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr;
}

QAccessible::Role SelectorItemAccessible::role() const
{
    const SelectorListItem *item = listItem();
    return item && item->kind == SelectorListItem::Kind::header ? QAccessible::Heading : QAccessible::ListItem;
}

QString SelectorItemAccessible::text(QAccessible::Text t) const
{
    const SelectorListItem *item = listItem();
    if (!item)
        return {};
    switch (t) {
    case QAccessible::Name: {
        if (item->kind == SelectorListItem::Kind::row)
            return item->title;
        QStringList parts{item->title};
        if (item->custom)
            parts.append(QStringLiteral("Custom"));
        if (item->active)
            parts.append(QStringLiteral("Active"));
        return parts.join(QStringLiteral(", "));
    }
    case QAccessible::Description:
        return item->description;
    default:
        return {};
    }
}

QRect SelectorItemAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_canvas->itemRect(m_item).toAlignedRect();
    return QRect(m_canvas->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SelectorItemAccessible::state() const
{
    QAccessible::State state;
    const SelectorListItem *item = listItem();
    if (!item) {
        state.invalid = true;
        return state;
    }
    state.invisible = !m_canvas->isVisible();
    const QRect visible = m_canvas->visibleRegion().boundingRect();
    state.offscreen = !visible.intersects(m_canvas->itemRect(m_item).toAlignedRect());
    if (item->kind == SelectorListItem::Kind::header)
        return state;
    state.selectable = true;
    state.focusable = true;
    state.checkable = true;
    state.checked = item->checked;
    const bool highlighted = m_canvas->selectedRow() == item->row;
    state.selected = highlighted;
    state.focused = highlighted;
    state.active = highlighted;
    return state;
}

void *SelectorItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface && role() == QAccessible::ListItem)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList SelectorItemAccessible::actionNames() const
{
    return role() == QAccessible::ListItem ? QStringList{pressAction()} : QStringList();
}

void SelectorItemAccessible::doAction(const QString &actionName)
{
    const SelectorListItem *item = listItem();
    if (actionName == pressAction() && item && item->kind == SelectorListItem::Kind::row)
        Q_EMIT m_canvas->rowClicked(item->row);
}
