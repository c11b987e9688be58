#include "support/FocusVisibility.h"

#include "support/AccessibleTree.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace FocusVisibility {

namespace {

constexpr int ringRoom = 3;

bool isStop(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && !widget->focusProxy() && !widget->visibleRegion().isEmpty();
}

// Whether something else of the window lies over the middle of the widget (an overlay that is open).
bool isCovered(const QWidget *widget, const QWidget *window)
{
    const QWidget *top = window->childAt(widget->mapTo(window, widget->rect().center()));
    return top && top != widget && !widget->isAncestorOf(top);
}

QImage look(QWidget *window, const QRect &area)
{
    QCoreApplication::processEvents();
    return window->grab(area).toImage();
}

}

QStringList unseen(QWidget *window)
{
    QStringList found;
    // Held weakly: the events let through while looking may take widgets away.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : window->findChildren<QWidget *>())
        widgets.append(widget);
    QPointer<QWidget> before = window->focusWidget();
    for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
        if (!widget || !isStop(widget) || widget->window() != window || isCovered(widget, window))
            continue;
        const QRect area = QRect(widget->mapTo(window, QPoint()), widget->size())
                               .adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom)
                               .intersected(window->rect());
        if (QWidget *focus = window->focusWidget())
            focus->clearFocus();
        const QImage without = look(window, area);
        // Events let through may have moved the keyboard (a window activated again gives its own): such a
        // look compares nothing.
        if (!widget || widget->hasFocus())
            continue;
        // As a Tab key press marks the window: styles draw their focus frames from then on.
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        widget->setFocus(Qt::TabFocusReason);
        if (!widget->hasFocus())
            continue;
        const QImage with = look(window, area);
        if (!widget || !widget->hasFocus())
            continue;
        if (with == without && qEnvironmentVariableIsSet("KIVO_FOCUS_DUMP")) {
            with.save(QStringLiteral("/tmp/w/focus-%1-with.png").arg(found.size()));
            without.save(QStringLiteral("/tmp/w/focus-%1-without.png").arg(found.size()));
        }
        if (with == without)
            found.append(AccessibleTree::describe(QAccessible::queryAccessibleInterface(widget)));
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    return found;
}

}
