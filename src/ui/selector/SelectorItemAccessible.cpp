/*
 * Answers a screen reader about one line of a canvas, looked up by its position in
 * canvas()->items() on every call. An interface whose position no longer exists, or whose canvas
 * is gone, therefore reports itself invalid, with no text, an empty rect and no action. The line's
 * kind (header or row) chooses the role, the name, the states and whether it can be pressed.
 */
#include "ui/selector/SelectorItemAccessible.h"

#include "ui/selector/SelectorListCanvas.h"

SelectorItemAccessible::SelectorItemAccessible(SelectorListCanvas *canvas, int item)
    : WidgetPartAccessible(canvas, item)
{
}

SelectorListCanvas *SelectorItemAccessible::canvas() const
{
    return static_cast<SelectorListCanvas *>(host());
}

const SelectorListItem *SelectorItemAccessible::listItem() const
{
    SelectorListCanvas *list = canvas();
    if (!list || index() < 0 || index() >= list->items().size())
        return nullptr;
    return &list->items().at(index());
}

bool SelectorItemAccessible::isValid() const
{
    return listItem() != nullptr;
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
        // For example, a header titled "Local" with custom and active set is named "Local, Custom,
        // Active".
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
    // itemRect is in the canvas's own fractional coordinates. It is rounded outwards, then its
    // top-left corner is mapped to the screen.
    const QRect local = canvas()->itemRect(index()).toAlignedRect();
    return QRect(canvas()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SelectorItemAccessible::state() const
{
    QAccessible::State state;
    const SelectorListItem *item = listItem();
    if (!item) {
        state.invalid = true;
        return state;
    }
    // A line is offscreen when its rect misses the part of the canvas that is visible, for
    // instance when it is scrolled out of the list's viewport.
    state.invisible = !canvas()->isVisible();
    const QRect visible = canvas()->visibleRegion().boundingRect();
    state.offscreen = !visible.intersects(canvas()->itemRect(index()).toAlignedRect());
    if (item->kind == SelectorListItem::Kind::header)
        return state;
    state.selectable = true;
    state.focusable = true;
    state.checkable = true;
    state.checked = item->checked;
    // Compares the item's row field, not its line position index(), with the canvas's selected
    // row.
    const bool highlighted = canvas()->selectedRow() == item->row;
    state.selected = highlighted;
    state.focused = highlighted;
    state.active = highlighted;
    return state;
}

void SelectorItemAccessible::doAction(const QString &actionName)
{
    const SelectorListItem *item = listItem();
    // Only rows act. They emit the canvas's rowClicked, the same signal the list handles for a
    // click.
    if (actionName == pressAction() && item && item->kind == SelectorListItem::Kind::row)
        Q_EMIT canvas()->rowClicked(item->row);
}
