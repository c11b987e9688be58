/*
 * Gives scroll areas an accessible interface whose children come from one list, built afresh on
 * each query from the viewport, the two bars' parent widgets and the corner widget. install
 * registers a factory once, and that factory hands the interface out only for the QScrollArea and
 * QAbstractScrollArea class names. childCount, child, indexOfChild and childAt all read that same
 * children() list, so the indices they use agree.
 */
#include "ui/design/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <utility>

namespace {

QAccessibleInterface *scrollAreaFactory(const QString &className, QObject *object)
{
    // Reached for the most derived class Qt has no interface of its own for (text edits and item views
    // keep theirs).
    if (!object || !object->isWidgetType())
        return nullptr;
    // Any other class name gets no interface from this factory.
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

}

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea *area)
    : QAccessibleWidget(area, QAccessible::Client)
{
}

void ScrollAreaAccessible::install()
{
    static bool installed = false;
    // std::exchange returns the old flag, so the factory is installed at most once per process.
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(scrollAreaFactory);
}

QAbstractScrollArea *ScrollAreaAccessible::area() const
{
    return static_cast<QAbstractScrollArea *>(widget());
}

QWidgetList ScrollAreaAccessible::children() const
{
    QWidgetList list;
    QAbstractScrollArea *scrollArea = area();
    if (!scrollArea)
        return list;
    // A bar's parent widget is listed rather than the bar itself. A null corner widget, or a
    // container that is the area itself, is skipped, so the list holds at most four entries.
    for (QWidget *child : {scrollArea->viewport(), scrollArea->horizontalScrollBar()->parentWidget(),
                           scrollArea->verticalScrollBar()->parentWidget(), scrollArea->cornerWidget()}) {
        if (child && child != scrollArea)
            list.append(child);
    }
    return list;
}

int ScrollAreaAccessible::childCount() const
{
    return int(children().size());
}

QAccessibleInterface *ScrollAreaAccessible::child(int index) const
{
    const QWidgetList list = children();
    if (index < 0 || index >= list.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return int(children().indexOf(static_cast<QWidget *>(child->object())));
}

QAccessibleInterface *ScrollAreaAccessible::childAt(int x, int y) const
{
    // The bars float over the viewport: the topmost visible child under the point wins.
    const QWidgetList list = children();
    // Walking back to front checks the corner and bar containers before the viewport they overlap.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (!(*it)->isVisible())
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(*it);
        if (iface && iface->rect().contains(x, y))
            return iface;
    }
    return nullptr;
}
