/*
 * Exposes the canvas as a list whose children are the canvas's item interfaces, by line position.
 * childAt maps the screen point into the canvas and asks itemAt. The focused child is the
 * interface of the selected row.
 */
#include "ui/selector/SelectorListAccessible.h"

#include "ui/selector/SelectorListCanvas.h"
#include "ui/selector/SelectorItemAccessible.h"

SelectorListAccessible::SelectorListAccessible(SelectorListCanvas *canvas)
    : QAccessibleWidget(canvas, QAccessible::List)
{
}

SelectorListCanvas *SelectorListAccessible::canvas() const
{
    return static_cast<SelectorListCanvas *>(widget());
}

int SelectorListAccessible::childCount() const
{
    return int(canvas()->items().size());
}

QAccessibleInterface *SelectorListAccessible::child(int index) const
{
    return canvas()->itemInterface(index);
}

int SelectorListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Only object-less interfaces whose parent is this list are taken as items. Anything else
    // gives -1, which keeps the cast to SelectorItemAccessible within those.
    if (!child || child->object() || child->parent() != this)
        return -1;
    return static_cast<const SelectorItemAccessible *>(child)->index();
}

QAccessibleInterface *SelectorListAccessible::childAt(int x, int y) const
{
    const QPoint local = canvas()->mapFromGlobal(QPoint(x, y));
    return canvas()->itemInterface(canvas()->itemAt(local));
}

QAccessibleInterface *SelectorListAccessible::focusChild() const
{
    return canvas()->rowInterface(canvas()->selectedRow());
}
