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

// For the queue's heap: true when a comes after b (farther, or as far and later).
template<typename Job>
bool comesAfter(const Job &a, const Job &b)
{
    return a.distance != b.distance ? a.distance > b.distance : a.serial > b.serial;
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
    const qsizetype before = m_members.size();
    // Up to date as it is made.
    m_members.enlist(this, view, {std::move(refresh), std::move(prepare), -1, m_change}, isEmpty());
    if (m_members.compactions() != m_compactions) {
        m_compactions = m_members.compactions();
        forgetGroups();
    } else if (m_members.size() > before) {
        m_loose.push_back(m_members.size() - 1);
        scheduleLearning();
    }
}

void RowRefreshQueue::scheduleLearning()
{
    if (m_learnFrom >= qsizetype(m_loose.size()) || SliceScheduler::instance().isScheduled(&m_learnKey))
        return;
    SliceScheduler::instance().schedule(&m_learnKey, SliceScheduler::Ahead, [this](QDeadlineTimer deadline) {
        return learnGroups(deadline);
    });
}

bool RowRefreshQueue::learnGroups(QDeadlineTimer deadline)
{
    // The rows enlisted since the last change find their groups ahead of the next one, so that its pass
    // places the groups only. Those found in no group stay loose (looked at once).
    RowPlaces places;
    qsizetype at = m_learnFrom;
    qsizetype kept = m_learnFrom;
    for (bool first = true; at < qsizetype(m_loose.size()) && (first || !deadline.hasExpired()); first = false) {
        const qsizetype member = m_loose[at++];
        auto *view = static_cast<QWidget *>(m_members[member].object);
        if (!view)
            continue;
        const RowPlaces::Place place = places.placeOf(view);
        if (place.area && place.group) {
            learnGroup(member, place.group);
            continue;
        }
        m_loose[kept++] = member;
    }
    m_loose.erase(m_loose.begin() + kept, m_loose.begin() + at);
    m_learnFrom = kept;
    return m_learnFrom >= qsizetype(m_loose.size());
}

void RowRefreshQueue::forgetGroups()
{
    m_groups.clear();
    m_groupSlots.clear();
    m_loose.clear();
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        m_members[i].work.group = -1;
        if (m_members[i].object)
            m_loose.push_back(i);
    }
    m_learnFrom = 0;
    scheduleLearning();
}

void RowRefreshQueue::refreshAll()
{
    ++m_change;
    // Nothing moves during this pass: the rows of one group share the group's place.
    RowPlaces places;
    for (qsizetype slot = 0; slot < qsizetype(m_groups.size()); ++slot) {
        Group &group = m_groups[slot];
        if (group.members.empty())
            continue;
        const QWidget *widget = group.widget;
        if (!widget) {
            // Gone: its rows (those still there) are placed on their own.
            for (qsizetype member : std::exchange(group.members, {})) {
                m_members[member].work.group = -1;
                if (m_members[member].object)
                    m_loose.push_back(member);
            }
            continue;
        }
        const RowPlaces::Group &place = places.groupPlaceOf(widget);
        const int distance = place.shared && place.area && widget->isVisible()
            ? screensAway(place.top, place.height, place.viewportHeight) : 0;
        if (distance == 0) {
            placeGroup(slot, places); // on screen (or no longer a group of a list shown): row by row now
            continue;
        }
        if (m_groups[slot].queued)
            continue; // waits already: its rows are placed when its turn comes
        m_groups[slot].queued = true;
        watchScrolling(place.area);
        enqueue({-1, slot, distance});
    }
    // The rows in no group learned: each placed now (the first change after they were enlisted).
    m_placing.swap(m_loose);
    m_loose.clear();
    for (qsizetype member : m_placing) {
        if (!m_members[member].object)
            continue;
        placeRow(member, places);
        if (m_members[member].object && m_members[member].work.group < 0)
            m_loose.push_back(member);
    }
    m_placing.clear();
    // Those left were placed now and found in no group.
    m_learnFrom = qsizetype(m_loose.size());
    SliceScheduler::instance().cancel(&m_learnKey);
}

void RowRefreshQueue::placeRow(qsizetype member, RowPlaces &places)
{
    auto *view = static_cast<QWidget *>(m_members[member].object);
    if (!view)
        return;
    const RowPlaces::Place place = places.placeOf(view);
    learnGroup(member, place.area ? place.group : nullptr);
    const int distance = view->isVisible() ? place.screensAway : 0;
    if (distance == 0) {
        m_members[member].work.doneAt = m_change;
        // A copy: the refresh may enlist views, which moves the members.
        const std::function<void()> refresh = m_members[member].work.refresh;
        refresh();
        return;
    }
    if (m_members[member].waiting)
        return;
    m_members[member].waiting = true;
    if (place.area)
        watchScrolling(place.area);
    enqueue({member, -1, distance});
}

void RowRefreshQueue::learnGroup(qsizetype member, const QWidget *group)
{
    qsizetype slot = -1;
    if (group) {
        const auto found = m_groupSlots.constFind(group);
        if (found != m_groupSlots.cend() && m_groups[*found].widget == group) {
            slot = *found;
        } else {
            // A widget new at the address of one gone takes a slot of its own; the old slot's rows are
            // placed on their own at the next change.
            slot = qsizetype(m_groups.size());
            m_groups.push_back({const_cast<QWidget *>(group), {}, false});
            m_groupSlots.insert(group, slot);
        }
    }
    const qsizetype current = m_members[member].work.group;
    if (current == slot)
        return;
    if (current >= 0) {
        std::vector<qsizetype> &rows = m_groups[current].members;
        if (const auto at = std::find(rows.begin(), rows.end(), member); at != rows.end())
            rows.erase(at);
        // Out of its group, with no other: among the loose rows (those being placed one by one are already).
        if (slot < 0)
            m_loose.push_back(member);
    }
    m_members[member].work.group = slot;
    if (slot >= 0)
        m_groups[slot].members.push_back(member);
}

void RowRefreshQueue::placeGroup(qsizetype slot, RowPlaces &places)
{
    m_groups[slot].queued = false;
    std::erase_if(m_groups[slot].members, [this](qsizetype member) {
        if (m_members[member].object)
            return false;
        m_members[member].work.group = -1;
        return true;
    });
    // A copy: a row found in another group by now leaves this one.
    const std::vector<qsizetype> rows = m_groups[slot].members;
    for (qsizetype member : rows) {
        if (m_members[member].work.doneAt != m_change)
            placeRow(member, places);
    }
}

void RowRefreshQueue::watchScrolling(QScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    if (std::find(m_watchedBars.cbegin(), m_watchedBars.cend(), bar) != m_watchedBars.cend())
        return;
    std::erase_if(m_watchedBars, [](const QPointer<QScrollBar> &watched) { return watched.isNull(); });
    m_watchedBars.emplace_back(bar);
    // After the area's own handler: the content has moved by the time this looks.
    connect(bar, &QScrollBar::valueChanged, this, &RowRefreshQueue::scrolled);
}

void RowRefreshQueue::scrolled()
{
    // Rows scrolled onto the screen before their turn (the list scrolled far while rows follow) are brought
    // up to date now, those of a group that waited as a whole among them; the rest of such a group is queued
    // by its rows' distance from there. A look at each group and at the rows of those on screen.
    if (isEmpty())
        return;
    RowPlaces places;
    for (qsizetype slot = 0; slot < qsizetype(m_groups.size()); ++slot) {
        const Group &group = m_groups[slot];
        if (group.members.empty() || !group.widget || !group.widget->isVisible())
            continue;
        const RowPlaces::Group &place = places.groupPlaceOf(group.widget);
        if (place.shared && place.area && screensAway(place.top, place.height, place.viewportHeight) == 0)
            placeGroup(slot, places); // a job of its group, when it comes up, finds nothing left to place
    }
}

void RowRefreshQueue::enqueue(Job job)
{
    job.serial = m_serial++;
    m_jobs.push_back(job);
    std::push_heap(m_jobs.begin(), m_jobs.end(), comesAfter<Job>);
    if (!SliceScheduler::instance().isScheduled(this)) {
        SliceScheduler::instance().schedule(this, SliceScheduler::Rows, [this](QDeadlineTimer deadline) {
            run(deadline);
            return isEmpty();
        });
    }
}

RowRefreshQueue::Job RowRefreshQueue::takeFront()
{
    std::pop_heap(m_jobs.begin(), m_jobs.end(), comesAfter<Job>);
    const Job job = m_jobs.back();
    m_jobs.pop_back();
    return job;
}

QWidget *RowRefreshQueue::viewOf(const Job &job) const
{
    if (job.group >= 0)
        return m_groups[job.group].widget;
    return static_cast<QWidget *>(m_members[job.member].object);
}

bool RowRefreshQueue::step(QDeadlineTimer deadline)
{
    const Job job = m_jobs.front();
    if (job.group >= 0) {
        // Its turn: its rows are placed (where they are now) and wait by their own distance.
        takeFront();
        if (m_groups[job.group].queued) {
            RowPlaces places;
            placeGroup(job.group, places);
        }
        return true;
    }
    auto &member = m_members[job.member];
    const bool done = member.work.doneAt == m_change; // brought up to date since (on screen, scrolled to)
    if (member.object && !done) {
        // A slice ends before the rows of one group more: rows that change height have the list lay out
        // their groups again after the slice.
        const qsizetype group = member.work.group;
        if (group >= 0 && std::find(m_sliceGroups.cbegin(), m_sliceGroups.cend(), group) == m_sliceGroups.cend()) {
            if (qsizetype(m_sliceGroups.size()) >= groupsPerSlice)
                return false;
            m_sliceGroups.push_back(group);
        }
        // Copies: a preparation or a refresh may enlist views, which moves the members.
        const Prepare prepare = member.work.prepare;
        if (prepare && !prepare(deadline))
            return true; // not ready: it goes on first, in this slice if it has time left, else in the next
    }
    takeFront();
    m_members[job.member].waiting = false;
    if (!m_members[job.member].object || done)
        return true;
    m_members[job.member].work.doneAt = m_change;
    const std::function<void()> refresh = m_members[job.member].work.refresh;
    refresh();
    return true;
}

void RowRefreshQueue::flush()
{
    while (!isEmpty())
        run(QDeadlineTimer(QDeadlineTimer::Forever));
    SliceScheduler::instance().cancel(this);
}

void RowRefreshQueue::run(QDeadlineTimer deadline)
{
    // Rows gone meanwhile are dropped as they come up.
    while (!isEmpty() && m_jobs.front().group < 0 && !viewOf(m_jobs.front()))
        m_members[takeFront().member].waiting = false;
    if (isEmpty())
        return;
    QScrollArea *area = scrollAreaOf(viewOf(m_jobs.front()));
    const Anchor anchor = anchorOf(area);
    m_sliceGroups.clear();
    SliceScheduler::runSlice(deadline, [this] { return !isEmpty(); }, [this, deadline] { return step(deadline); });
    layOut(area);
    restore(area, anchor);
}
