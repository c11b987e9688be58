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
        if (child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
            stops.append(child);
        collectStops(child, stops);
    }
}

}

bool move(QWidget *root, bool next)
{
    QList<QWidget *> stops;
    collectStops(root, stops);
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    if (at < 0)
        return false;
    QWidget *target = stops.at((at + (next ? 1 : stops.size() - 1)) % stops.size());
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget *ancestor = target->parentWidget(); ancestor && ancestor != root; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(ancestor); area && area->widget()
            && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    }
    return true;
}

}
