#include "ui/selector/SelectorListAccessible.h"

#include "ui/selector/SelectorListCanvas.h"
#include "ui/selector/SelectorRowAccessible.h"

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
    return canvas()->rowCount();
}

QAccessibleInterface *SelectorListAccessible::child(int index) const
{
    return canvas()->rowInterface(index);
}

int SelectorListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
        return -1;
    return static_cast<const SelectorRowAccessible *>(child)->row();
}

QAccessibleInterface *SelectorListAccessible::childAt(int x, int y) const
{
    const QPoint local = canvas()->mapFromGlobal(QPoint(x, y));
    return canvas()->rowInterface(canvas()->rowAt(local));
}

QAccessibleInterface *SelectorListAccessible::focusChild() const
{
    return canvas()->rowInterface(canvas()->selectedRow());
}
