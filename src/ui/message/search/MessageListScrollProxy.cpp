/*
 * Scrolls a QScrollArea's vertical bar to a message row found through a lookup function, and can
 * route scroll-to-match notifications to itself through SearchMatchScroller.
 */
#include "ui/message/search/MessageListScrollProxy.h"

#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "ui/message/search/SearchMatchScroller.h"

#include <QLayout>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

MessageListScrollProxy::MessageListScrollProxy(QScrollArea *area, RowLookup rowFor, QObject *parent)
    : QObject(parent)
    , m_area(area)
    , m_rowFor(std::move(rowFor))
{
}

void MessageListScrollProxy::scrollTo(const QUuid &id, const QPointF &anchor)
{
    if (!m_area || !m_area->widget())
        return;
    QWidget *content = m_area->widget();
    // Rows that just changed their text may still wait for their layout.
    if (content->layout())
        content->layout()->activate();
    QWidget *row = m_rowFor ? m_rowFor(id) : nullptr;
    // A row outside the area's content has no position in it, so nothing scrolls.
    if (!row || !content->isAncestorOf(row))
        return;
    const qreal rowTop = row->mapTo(content, QPoint(0, 0)).y();
    const qreal viewport = m_area->viewport()->height();
    // Anchor y is a fraction. With rowTop 1000, row height 200, viewport 600 and anchor y 0.5, the
    // target is 1000 + 100 - 300 = 800, which puts the row's middle at the viewport's middle.
    const qreal target = rowTop + anchor.y() * row->height() - anchor.y() * viewport;
    QScrollBar *bar = m_area->verticalScrollBar();
    bar->setValue(std::clamp(int(std::lround(target)), bar->minimum(), bar->maximum()));
}

void MessageListScrollProxy::observeSearchMatches()
{
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::scrollToSearchMatch,
                                                    [this](const Notification &notification) {
                                                        SearchMatchScroller::handleScrollToSearchMatch(notification, *this);
                                                    });
}
