#include "ui/message/search/RowRefreshQueue.h"

#include "engine/SliceScheduler.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The row at the top of the visible area and how far the view is scrolled into it.
struct Anchor {
    QPointer<QWidget> row;
    int offset = 0;
};

Anchor anchorOf(QScrollArea *area)
{
    QWidget *content = area ? area->widget() : nullptr;
    if (!content)
        return {};
    const int top = area->verticalScrollBar()->value();
    // The widget under the top edge, from the content down to it; the row is the first that is not a group
    // of rows (rows may sit in groups within groups).
    QList<QWidget *> chain;
    for (QWidget *hit = content->childAt(content->width() / 2, top); hit && hit != content; hit = hit->parentWidget())
        chain.prepend(hit);
    QWidget *child = nullptr;
    for (QWidget *widget : std::as_const(chain)) {
        child = widget;
        if (!widget->property(RowRefreshQueue::rowGroupProperty).toBool())
            break;
    }
    if (!child)
        return {};
    return {child, top - child->mapTo(content, QPoint()).y()};
}

// Lays the list out now, so that the rows on screen can be put back where they were. A row that
// changed height asks its parent for a new layout, which asks the scroll area to resize the list:
// each level's request is posted while the one below is handled.
void layOut(QScrollArea *area)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!area || !area->widget())
        return;
    if (QLayout *layout = area->widget()->layout())
        layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &request);
}

void restore(QScrollArea *area, const Anchor &anchor)
{
    if (area && anchor.row && area->widget())
        area->verticalScrollBar()->setValue(anchor.row->mapTo(area->widget(), QPoint()).y() + anchor.offset);
}

}

RowRefreshQueue::RowRefreshQueue(QObject *parent)
    : QObject(parent)
{
}

QScrollArea *RowRefreshQueue::scrollAreaOf(const QWidget *view)
{
    // One walk up (a keystroke asks this for every row): the area's content sits in its viewport, so view
    // lies in the content when the content is the widget two steps below the area on the way up.
    const QWidget *twoBelow = nullptr;
    const QWidget *below = view;
    for (QWidget *widget = view ? view->parentWidget() : nullptr; widget; widget = widget->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(widget))
            return area->widget() && twoBelow == area->widget() ? area : nullptr;
        twoBelow = below;
        below = widget;
    }
    return nullptr;
}

int RowRefreshQueue::screensAway(const QWidget *view, const QScrollArea *area)
{
    const QWidget *viewport = area->viewport();
    return screensAway(view->mapTo(viewport, QPoint(0, 0)).y(), view->height(), viewport->height());
}

int RowRefreshQueue::screensAway(int top, int height, int viewportHeight)
{
    const int screen = std::max(viewportHeight, 1);
    const int bottom = top + height;
    if (bottom >= 0 && top <= screen)
        return 0;
    const int distance = bottom < 0 ? -bottom : top - screen;
    return 1 + distance / screen;
}

void RowRefreshQueue::enlist(QWidget *view, std::function<void()> refresh, Prepare prepare)
{
    m_members.enlist(this, view, {std::move(refresh), std::move(prepare)}, isEmpty());
}

void RowRefreshQueue::refreshAll()
{
    // Nothing moves during this pass over the rows: the rows of one group share the group's place.
    RowPlaces places;
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        auto *view = static_cast<QWidget *>(m_members[i].object);
        if (!view)
            continue;
        const int distance = view->isVisible() ? places.placeOf(view).screensAway : 0;
        if (distance == 0) {
            // A copy: the refresh may enlist views, which moves the members.
            const std::function<void()> refresh = m_members[i].work.refresh;
            refresh();
            continue;
        }
        if (m_members[i].waiting)
            continue;
        m_members[i].waiting = true;
        // How far it is now is kept for putting the queue in order: worked out again for thousands of rows
        // at once, it made the first slice after a keystroke a stall of its own.
        enqueue({i, distance});
    }
}

void RowRefreshQueue::enqueue(Job job)
{
    m_jobs.push_back(job);
    m_ordered = false;
    if (!SliceScheduler::instance().isScheduled(this)) {
        SliceScheduler::instance().schedule(this, SliceScheduler::Rows, [this](QDeadlineTimer deadline) {
            run(deadline);
            return isEmpty();
        });
    }
}

QWidget *RowRefreshQueue::viewOf(const Job &job) const
{
    return static_cast<QWidget *>(m_members[job.member].object);
}

void RowRefreshQueue::step(QDeadlineTimer deadline)
{
    const Job job = m_jobs.front();
    if (viewOf(job)) {
        // Copies: a preparation or a refresh may enlist views, which moves the members.
        const Prepare prepare = m_members[job.member].work.prepare;
        if (prepare && !prepare(deadline))
            return; // not ready: it goes on first, in this slice if it has time left, else in the next
    }
    m_jobs.takeFirst();
    m_members[job.member].waiting = false;
    const std::function<void()> refresh = m_members[job.member].work.refresh;
    if (viewOf(job))
        refresh();
}

void RowRefreshQueue::flush()
{
    run(QDeadlineTimer(QDeadlineTimer::Forever));
    SliceScheduler::instance().cancel(this);
}

void RowRefreshQueue::run(QDeadlineTimer deadline)
{
    // Rows gone meanwhile are dropped as they come up.
    while (!isEmpty() && !viewOf(m_jobs.front()))
        m_members[m_jobs.takeFirst().member].waiting = false;
    if (isEmpty())
        return;
    QScrollArea *area = scrollAreaOf(viewOf(m_jobs.front()));
    if (area && !m_ordered) {
        // Nearest to what was on screen when they arrived first: put in order once for the rows that arrived
        // together, not again at every slice.
        std::stable_sort(m_jobs.begin(), m_jobs.end(), [](const Job &a, const Job &b) { return a.distance < b.distance; });
    }
    m_ordered = true;
    const Anchor anchor = anchorOf(area);
    SliceScheduler::runSlice(deadline, [this] { return !isEmpty(); }, [this, deadline] {
        step(deadline);
        return true;
    });
    layOut(area);
    restore(area, anchor);
}
