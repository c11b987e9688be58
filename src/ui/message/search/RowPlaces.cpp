#include "ui/message/search/RowPlaces.h"

#include "ui/message/search/RowRefreshQueue.h"

#include <QScrollArea>

RowPlaces::Place RowPlaces::placeOf(const QWidget *view)
{
    const QWidget *parent = view->parentWidget();
    const QWidget *group = parent ? parent->parentWidget() : nullptr;
    if (group && !qobject_cast<const QScrollArea *>(parent)) {
        const Group &found = groupPlaceOf(group);
        if (found.shared) {
            if (!found.area)
                return {};
            const int top = found.top + parent->y() + view->y();
            return {found.area, RowRefreshQueue::screensAway(top, view->height(), found.viewportHeight), group};
        }
    }
    QScrollArea *area = RowRefreshQueue::scrollAreaOf(view);
    return {area, area ? RowRefreshQueue::screensAway(view, area) : 0};
}

const RowPlaces::Group &RowPlaces::groupPlaceOf(const QWidget *group)
{
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        found = m_groups.insert(group, groupOf(group));
    return *found;
}

RowPlaces::Group RowPlaces::groupOf(const QWidget *group)
{
    // A row's scroll area is the first above it whose content holds the row. When that area lies at least
    // two levels above the group, the group's own answer is every row's answer; an area closer to the row
    // (the group a viewport, or an area itself) depends on the row, which is then placed on its own.
    const QWidget *above = group->parentWidget();
    if (!above || qobject_cast<const QScrollArea *>(group) || qobject_cast<const QScrollArea *>(above))
        return {};
    QScrollArea *area = RowRefreshQueue::scrollAreaOf(group);
    if (!area)
        return {true};
    const QWidget *viewport = area->viewport();
    return {true, area, group->mapTo(viewport, QPoint(0, 0)).y(), group->height(), viewport->height()};
}
