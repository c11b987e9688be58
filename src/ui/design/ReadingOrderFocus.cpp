/*
 * Finds Tab stops in reading order. readingOrder sorts a widget's visible children into lines, and
 * collectStops walks them depth first, gathering the enabled tab-focus widgets that have no focus
 * proxy. move steps through that list with wrap-around and scrolls the enclosing scroll areas to
 * the new stop. handOff gives the keyboard to the nearest other item that stays.
 */
#include "ui/design/ReadingOrderFocus.h"

#include <QApplication>
#include <QScrollArea>

#include <algorithm>

namespace ReadingOrderFocus {

namespace {

// The children shown, in reading order: lines from the top, where a line holds the siblings that overlap
// the first one's height (a tall button beside a short one is on its line), each line from the left.
QList<QWidget *> readingOrder(const QWidget *parent)
{
    QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    children.removeIf([](const QWidget *child) { return child->isWindow() || !child->isVisible(); });
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget *a, const QWidget *b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget *> ordered;
    for (qsizetype start = 0; start < children.size();) {
        // A line runs to the bottom of its first child only. With that child at top 0 and bottom
        // 29, a child at top 20 joins the line and one at top 30 starts the next.
        const int lineBottom = children.at(start)->geometry().bottom();
        qsizetype end = start + 1;
        while (end < children.size() && children.at(end)->geometry().top() <= lineBottom)
            ++end;
        QList<QWidget *> line = children.mid(start, end - start);
        std::stable_sort(line.begin(), line.end(),
                         [](const QWidget *a, const QWidget *b) { return a->geometry().left() < b->geometry().left(); });
        ordered.append(line);
        start = end;
    }
    return ordered;
}

void collectStops(const QWidget *parent, QList<QWidget *> &stops)
{
    for (QWidget *child : readingOrder(parent)) {
        // A control that keeps the keyboard while disabled (busy) is where Tab starts from.
        const bool enabled = child->isEnabled() || child == QApplication::focusWidget();
        if (enabled && (child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
            stops.append(child);
        // The walk goes into every child's subtree, whether or not the child is itself a stop.
        collectStops(child, stops);
    }
}

}

QList<QWidget *> stops(QWidget *root)
{
    QList<QWidget *> found;
    collectStops(root, found);
    return found;
}

QWidget *firstStop(QWidget *root)
{
    if (root->isEnabled() && (root->focusPolicy() & Qt::TabFocus) && !root->focusProxy())
        return root;
    // value(0) gives null when the subtree has no stop.
    return stops(root).value(0);
}

qsizetype indexHoldingFocus(const QList<QWidget *> &items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QWidget *focus = items.at(i)->window()->focusWidget();
        if (focus && (focus == items.at(i) || items.at(i)->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

bool handOff(const QList<QWidget *> &items, qsizetype at, const std::function<bool(QWidget *)> &stays)
{
    if (at < 0 || at >= items.size())
        return false;
    // Nearest first, after `at` and then back before it: with `at` 2 of 5 the order is 3, 4, 1, 0.
    QList<QWidget *> nearest = items.mid(at + 1);
    for (qsizetype i = at - 1; i >= 0; --i)
        nearest.append(items.at(i));
    for (QWidget *item : std::as_const(nearest)) {
        if (!stays(item))
            continue;
        if (QWidget *stop = firstStop(item)) {
            stop->setFocus(Qt::OtherFocusReason);
            // It returns false both when the keyboard found a new place and when `at` is out of
            // range; it returns true only when no item that stays had a stop.
            return false;
        }
    }
    return true;
}

bool move(QWidget *root, bool next)
{
    const QList<QWidget *> order = stops(root);
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    // When the keyboard is not on a stop, nothing moves and the caller keeps the key.
    if (at < 0)
        return false;
    // The index wraps around: next from the last stop goes to 0, and previous adds size − 1 so
    // that 0 goes to the last stop.
    QWidget *target = order.at((at + (next ? 1 : order.size() - 1)) % order.size());
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Each enclosing scroll area whose content holds the target is scrolled, from the innermost
    // outward, stopping at root.
    for (QWidget *ancestor = target->parentWidget(); ancestor && ancestor != root; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(ancestor); area && area->widget()
            && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    }
    return true;
}

}
