#include "ui/message/search/RowRefreshQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    QWidget *child = content->childAt(content->width() / 2, top);
    QWidget *below = nullptr;
    while (child && child->parentWidget() != content) {
        below = child;
        child = child->parentWidget();
    }
    if (child && below && child->property(RowRefreshQueue::rowGroupProperty).toBool())
        child = below;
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
    m_timer.setInterval(0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RowRefreshQueue::runSlice);
}

QScrollArea *RowRefreshQueue::scrollAreaOf(const QWidget *view)
{
    for (QWidget *widget = view ? view->parentWidget() : nullptr; widget; widget = widget->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(widget))
            return area->widget() && area->widget()->isAncestorOf(view) ? area : nullptr;
    }
    return nullptr;
}

int RowRefreshQueue::screensAway(const QWidget *view, const QScrollArea *area)
{
    const QWidget *viewport = area->viewport();
    const int height = std::max(viewport->height(), 1);
    const int top = view->mapTo(viewport, QPoint(0, 0)).y();
    const int bottom = top + view->height();
    if (bottom >= 0 && top <= height)
        return 0;
    const int distance = bottom < 0 ? -bottom : top - height;
    return 1 + distance / height;
}

void RowRefreshQueue::refresh(QWidget *view, std::function<void()> refresh)
{
    QScrollArea *area = scrollAreaOf(view);
    if (!area || !view->isVisible() || screensAway(view, area) == 0) {
        refresh();
        return;
    }
    if (m_waiting.contains(view))
        return;
    m_waiting.insert(view, true);
    m_jobs.push_back({view, view, std::move(refresh), 0});
    m_ordered = false;
    if (!m_timer.isActive())
        m_timer.start();
}

void RowRefreshQueue::flush()
{
    run(-1);
}

void RowRefreshQueue::runSlice()
{
    run(sliceMs);
}

void RowRefreshQueue::run(int budgetMs)
{
    // Rows gone meanwhile are dropped as they come up.
    while (!m_jobs.empty() && !m_jobs.front().view) {
        m_waiting.remove(m_jobs.front().key);
        m_jobs.pop_front();
    }
    if (m_jobs.empty())
        return;
    QScrollArea *area = scrollAreaOf(m_jobs.front().view);
    if (area && !m_ordered) {
        // Nearest to what is on screen first: worked out once for the rows that arrived together, not
        // again at every slice.
        for (Job &job : m_jobs)
            job.distance = job.view && scrollAreaOf(job.view) == area ? screensAway(job.view, area) : 0;
        std::stable_sort(m_jobs.begin(), m_jobs.end(), [](const Job &a, const Job &b) { return a.distance < b.distance; });
    }
    m_ordered = true;
    const Anchor anchor = anchorOf(area);
    QElapsedTimer clock;
    clock.start();
    while (!m_jobs.empty() && (budgetMs < 0 || clock.elapsed() < budgetMs)) {
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_waiting.remove(job.key);
        if (job.view)
            job.refresh();
    }
    layOut(area);
    restore(area, anchor);
    if (!m_jobs.empty())
        m_timer.start();
}
