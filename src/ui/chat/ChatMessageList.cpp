#include "ui/chat/ChatMessageList.h"

#include "engine/ChatViewModel.h"
#include "engine/SliceScheduler.h"
#include "platform/MemoryTrim.h"
#include "ui/chat/ChatMessageListAccessible.h"
#include "ui/design/ColumnLayout.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/design/Visibility.h"
#include "ui/highlight/HighlighterManager.h"
#include "ui/message/MessageAccessibility.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/message/search/RowRefreshQueue.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

ChatMessageList::ChatMessageList(ChatViewModel &viewModel, SearchService *search, PersonaManager &personas,
                                 QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_search(search)
    , m_personas(personas)
    , m_layout(new ColumnLayout(this))
    , m_bottomAnchor(new QWidget(this))
{
    setObjectName(QStringLiteral("chatMessageList"));
    m_layout->setContentsMargins(horizontalPadding, rowSpacing, horizontalPadding, bottomPadding);
    m_layout->setSpacing(rowSpacing);
    m_bottomAnchor->setObjectName(QStringLiteral("bottomAnchor"));
    m_bottomAnchor->setFixedHeight(1);
    m_layout->addWidget(m_bottomAnchor);
    m_reaper.setSingleShot(true);
    m_reaper.setInterval(0);
    connect(&m_reaper, &QTimer::timeout, this, &ChatMessageList::destroyRetired);
    m_trim.setSingleShot(true);
    m_trim.setInterval(trimDelayMs);
    connect(&m_trim, &QTimer::timeout, this, &ChatMessageList::trimWhenIdle);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_highlighterReleased = false;
        else if (m_trimPending)
            m_trim.start();
    });
    // Before a paint, Qt works out which children cover their parents, walking every widget added, moved
    // or removed under the list since the last paint. Work done in slices off screen (rows laid out again,
    // layouts given up) changes thousands of them and paints nothing, and the next paint, whatever the user
    // did, walked them all in one go (about 10 ms after a long conversation). Asking for the list's visible
    // region has Qt do that walk at the end of each pass of that work, a pass's worth at a time.
    connect(&SliceScheduler::instance(), &SliceScheduler::passFinished, this, [this] {
        if (isVisible())
            visibleRegion();
    });
    connect(&viewModel, &ChatViewModel::messageUpdated, this, &ChatMessageList::messageUpdated);
    connect(&viewModel, &ChatViewModel::messagesChanged, this, &ChatMessageList::sync);
    // The row the keyboard went to (or into) is the one Tab comes back to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (m_keysFrom)
            m_keysFrom->removeEventFilter(this);
        m_keysFrom = nullptr;
        if (Row *row = rowHolding(now)) {
            m_currentChosen = true;
            setCurrent(row);
            if (qobject_cast<QAbstractButton *>(now)) {
                m_keysFrom = now;
                now->installEventFilter(this);
            }
        }
    });
    MessageAccessibility::setRowList(this);
    ChatMessageListAccessible::install();
    sync();
}

QList<ChatMessageList::Row *> ChatMessageList::rows() const
{
    return m_order;
}

qsizetype ChatMessageList::indexOfRow(const Row *row) const
{
    return m_order.indexOf(row);
}

ChatMessageList::Row *ChatMessageList::rowAt(const QPoint &point) const
{
    return rowHolding(childAt(point));
}

ChatMessageList::Row *ChatMessageList::rowHolding(QWidget *widget) const
{
    for (; widget && widget != this; widget = widget->parentWidget()) {
        if (auto *row = qobject_cast<Row *>(widget))
            return m_rows.value(row->messageId()) == row ? row : nullptr;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

void ChatMessageList::setCurrent(Row *row)
{
    if (!row && !m_order.isEmpty())
        row = m_order.constLast();
    if (m_current && m_current != row)
        ReadingOrderFocus::setListEntry(m_current, false);
    m_current = row;
    if (row)
        ReadingOrderFocus::setListEntry(row, true);
}

void ChatMessageList::keyPressEvent(QKeyEvent *event)
{
    // Keys a row or the control in it left alone.
    if (moveByKey(rowHolding(QApplication::focusWidget()), event))
        event->accept();
    else
        event->ignore();
}

bool ChatMessageList::moveByKey(Row *row, const QKeyEvent *event)
{
    const qsizetype at = indexOfRow(row);
    if (at < 0 || (event->modifiers() & ~Qt::KeypadModifier))
        return false;
    qsizetype target = at;
    switch (event->key()) {
    case Qt::Key_Up: target = at - 1; break;
    case Qt::Key_Down: target = at + 1; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = m_order.size() - 1; break;
    default: return false;
    }
    focusRow(m_order.at(std::clamp<qsizetype>(target, 0, m_order.size() - 1)));
    return true;
}

void ChatMessageList::focusRow(Row *row)
{
    reveal(row);
    row->setFocus(Qt::OtherFocusReason);
}

void ChatMessageList::reveal(Row *row)
{
    QWidget *viewport = m_scrolled ? m_scrolled->parentWidget() : nullptr;
    auto *area = viewport ? qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
    if (!area)
        return;
    const QRect at(row->mapTo(viewport, QPoint()), row->size());
    const int room = viewport->height();
    int moved = 0;
    if (at.top() < 0 || at.height() > room - 2 * rowSpacing)
        moved = at.top() - rowSpacing;
    else if (at.bottom() >= room)
        moved = at.bottom() + 1 - room + rowSpacing;
    if (moved != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + moved);
}

void ChatMessageList::setTopPadding(int padding)
{
    const QMargins margins = m_layout->contentsMargins();
    if (margins.top() != padding)
        m_layout->setContentsMargins(margins.left(), padding, margins.right(), margins.bottom());
}

void ChatMessageList::messageUpdated(qsizetype index, const Message &message)
{
    // The rows follow the messages one to one; a row that is not where its message is (none should be)
    // is put right by a full sync.
    Row *row = m_order.value(index);
    if (!row || row->messageId() != message.id)
        return sync();
    row->setMessage(message);
}

void ChatMessageList::sync()
{
    const QList<Message> &messages = m_viewModel.messages();
    QHash<QUuid, Row *> unused = m_rows;
    QList<Row *> order;
    order.reserve(messages.size());
    for (const Message &message : messages) {
        Row *row = unused.take(message.id);
        if (row) {
            row->setMessage(message);
        } else {
            row = new Row(m_viewModel, m_search, m_personas, message, this);
            ReadingOrderFocus::setListEntry(row, false);
        }
        order.append(row);
    }
    const Row *lastBefore = m_order.isEmpty() ? nullptr : m_order.constLast();
    keepFocusFrom(unused, order);
    for (Row *row : std::as_const(unused))
        retire(row);
    place(order);
    m_rows.clear();
    for (Row *row : std::as_const(order))
        m_rows.insert(row->messageId(), row);
    m_order = order;
    // A new message comes into the Tab order while the keyboard is elsewhere: after sending, Shift+Tab
    // from the input reaches the answer.
    const bool keyboardHere = rowHolding(QApplication::focusWidget()) != nullptr;
    if (!m_current || m_rows.value(m_current->messageId()) != m_current
        || (!keyboardHere && !order.isEmpty() && order.constLast() != lastBefore))
        m_currentChosen = false;
    setCurrent(m_currentChosen ? m_current.data() : nullptr);
}

void ChatMessageList::keepFocusFrom(const QHash<QUuid, Row *> &going, const QList<Row *> &order)
{
    const QList<QWidget *> rows(m_order.cbegin(), m_order.cend());
    const qsizetype at = ReadingOrderFocus::indexHoldingFocus(rows);
    if (at < 0 || !going.contains(m_order.at(at)->messageId()))
        return;
    const auto stays = [&order](QWidget *row) { return order.contains(static_cast<Row *>(row)); };
    if (ReadingOrderFocus::handOff(rows, at, stays))
        Q_EMIT focusLeft();
}

namespace {

// The rows of a group, or the groups of a block.
ColumnLayout *rowsOf(QWidget *group)
{
    return static_cast<ColumnLayout *>(group->layout());
}

QWidget *newGroup(QWidget *parent)
{
    auto *group = new QWidget(parent);
    group->setProperty(RowRefreshQueue::rowGroupProperty, true);
    auto *layout = new ColumnLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ChatMessageList::rowSpacing);
    return group;
}

}

QWidget *ChatMessageList::insertGroup(int index)
{
    // In the block of the group before it (the first block for the first group); a group added after the last
    // one of a full last block starts a new block.
    QWidget *block = nullptr;
    int position = 0;
    if (index > 0) {
        block = m_groups.at(index - 1)->parentWidget();
        position = rowsOf(block)->indexOf(m_groups.at(index - 1)) + 1;
    } else if (!m_blocks.isEmpty()) {
        block = m_blocks.first();
    }
    if (!block || (position >= blockSize && block == m_blocks.last() && position == rowsOf(block)->count())) {
        block = newGroup(this);
        block->installEventFilter(this); // rows moving may bring others into sight
        m_blocks.append(block);
        m_layout->insertWidget(int(m_blocks.size()) - 1, block);
        block->show();
        position = 0;
    }
    QWidget *group = newGroup(block);
    group->installEventFilter(this);
    m_groups.insert(index, group);
    rowsOf(block)->insertWidget(position, group);
    group->show();
    if (rowsOf(block)->count() > 2 * blockSize)
        splitBlock(block);
    return group;
}

QList<ChatMessageList::Row *> ChatMessageList::placedRows() const
{
    QList<Row *> rows;
    for (QWidget *group : m_groups) {
        for (int i = 0; i < rowsOf(group)->count(); ++i)
            rows.append(static_cast<Row *>(rowsOf(group)->itemAt(i)->widget()));
    }
    return rows;
}

void ChatMessageList::place(const QList<Row *> &order)
{
    // Rows already placed keep their group while their order holds; new rows join the group of the
    // row before them.
    QList<Row *> kept;
    for (Row *row : order) {
        if (row->parentWidget() != this)
            kept.append(row);
    }
    if (kept != placedRows())
        return regroup(order);
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order.at(i)->parentWidget() == this)
            insertRow(order, i);
    }
    dropEmptyGroups();
}

void ChatMessageList::regroup(const QList<Row *> &order)
{
    for (Row *row : order)
        row->setParent(this);
    // The groups go with their blocks.
    for (QWidget *block : std::as_const(m_blocks))
        retire(block);
    m_groups.clear();
    m_blocks.clear();
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i % groupSize == 0)
            insertGroup(int(m_groups.size()));
        rowsOf(m_groups.last())->addWidget(order.at(i));
        order.at(i)->show();
    }
}

void ChatMessageList::insertRow(const QList<Row *> &order, qsizetype index)
{
    Row *row = order.at(index);
    QWidget *group = nullptr;
    int position = 0;
    if (index > 0) {
        group = order.at(index - 1)->parentWidget();
        position = rowsOf(group)->indexOf(order.at(index - 1)) + 1;
    } else {
        group = m_groups.isEmpty() ? insertGroup(0) : m_groups.first();
    }
    if (position >= groupSize && group == m_groups.last() && position == rowsOf(group)->count()) {
        group = insertGroup(int(m_groups.size()));
        position = 0;
    }
    rowsOf(group)->insertWidget(position, row);
    row->show();
    if (rowsOf(group)->count() > 2 * groupSize)
        splitGroup(group);
}

void ChatMessageList::splitGroup(QWidget *group)
{
    QWidget *second = insertGroup(int(m_groups.indexOf(group)) + 1);
    while (rowsOf(group)->count() > groupSize) {
        QWidget *row = rowsOf(group)->itemAt(groupSize)->widget();
        rowsOf(second)->addWidget(row);
        row->show();
    }
}

void ChatMessageList::splitBlock(QWidget *block)
{
    QWidget *second = newGroup(this);
    second->installEventFilter(this);
    const int index = int(m_blocks.indexOf(block)) + 1;
    m_blocks.insert(index, second);
    m_layout->insertWidget(index, second);
    second->show();
    while (rowsOf(block)->count() > blockSize) {
        QWidget *group = rowsOf(block)->itemAt(blockSize)->widget();
        rowsOf(second)->addWidget(group);
        group->show();
    }
}

void ChatMessageList::dropEmptyGroups()
{
    for (qsizetype i = m_groups.size() - 1; i >= 0; --i) {
        if (rowsOf(m_groups.at(i))->count() == 0)
            retire(m_groups.takeAt(i));
    }
    for (qsizetype i = m_blocks.size() - 1; i >= 0; --i) {
        if (rowsOf(m_blocks.at(i))->count() == 0)
            retire(m_blocks.takeAt(i));
    }
}

void ChatMessageList::setShown(bool shown)
{
    m_shown = shown;
    if (shown) {
        setMaximumHeight(QWIDGETSIZE_MAX);
        Visibility::set(this, true);
    } else if (m_retired.isEmpty()) {
        Visibility::set(this, false);
    } else {
        // Hidden later, once the rows it dropped are gone: hiding them now would visit all their widgets.
        setMaximumHeight(0);
    }
}

void ChatMessageList::retire(QWidget *widget)
{
    // Out of the layout and out of sight now; destroyed in the passes of the event loop that follow,
    // a slice at a time, so that closing a long conversation does not freeze the window.
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(widget);
    widget->removeEventFilter(this);
    if (QAccessible::isActive()) {
        // Assistive technologies hear that it went.
        widget->hide();
    } else {
        // Moved above its parent, where nothing of it is drawn or reached by the pointer.
        widget->move(widget->x(), -widget->height() - retiredOffset);
        if (QWidget *focus = QApplication::focusWidget(); focus && widget->isAncestorOf(focus))
            focus->clearFocus();
    }
    m_retired.append(widget);
    m_trim.stop();
    if (!m_reaper.isActive())
        m_reaper.start();
}

void ChatMessageList::destroyRetired()
{
    const QDeadlineTimer deadline(reapSliceMs);
    SliceScheduler::runSlice(deadline, [this] { return !m_retired.isEmpty(); }, [&] {
        // A retired group is destroyed after the rows retired from it, which come before it.
        QWidget *next = m_retired.first(); // null once gone
        if (auto *row = qobject_cast<Row *>(next); row && !row->shedContent(deadline))
            return false; // the rest of it next time
        m_retired.removeFirst();
        delete next;
        return true;
    });
    if (!m_retired.isEmpty()) {
        m_reaper.start();
        return;
    }
    if (!m_shown)
        setShown(false);
    // A conversation was closed: what its rows held goes back to the system once the user has left the app.
    if (m_rows.isEmpty()) {
        m_trimPending = true;
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            m_trim.start();
    }
}

void ChatMessageList::trimWhenIdle()
{
    // The trim holds each arena of the C library while it walks it, the GUI thread's among them, and after
    // a long conversation that walk takes a few hundred milliseconds (more on a busy machine): any
    // allocation of the GUI thread waits for it. So it runs only while no window of the app is active
    // (the user is elsewhere, nothing is typed or drawn for them), and not while an answer streams in.
    if (!m_trimPending || QGuiApplication::applicationState() == Qt::ApplicationActive)
        return;
    if (m_viewModel.isProcessing() || !m_retired.isEmpty())
        return m_trim.start();
    // The highlighter's cached colours and its helper go first: a new helper is started for the next code
    // block. The helper's end is then told on this thread, which allocates, and would wait for the trim's
    // walk of its arena (a few hundred milliseconds): so the trim follows a delay later.
    if (!std::exchange(m_highlighterReleased, true)) {
        HighlighterManager::shared().releaseMemory();
        return m_trim.start();
    }
    m_trimPending = false;
    m_highlighterReleased = false;
    MemoryTrim::releaseFreedMemory();
}

bool ChatMessageList::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchScrolling();
    return QWidget::event(event);
}

void ChatMessageList::watchScrolling()
{
    QWidget *scrolled = nullptr;
    for (QWidget *widget = this; widget->parentWidget() && !widget->isWindow(); widget = widget->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget()->parentWidget());
        if (area && area->viewport() == widget->parentWidget()) {
            scrolled = widget;
            break;
        }
    }
    if (scrolled == m_scrolled)
        return;
    if (m_scrolled && m_scrolled != this)
        m_scrolled->removeEventFilter(this);
    m_scrolled = scrolled;
    if (m_scrolled && m_scrolled != this)
        m_scrolled->installEventFilter(this);
}

void ChatMessageList::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_scrolled == this)
        scrolled(event->pos().y() - event->oldPos().y());
}

void ChatMessageList::scrolled(int moved)
{
    if (moved == 0)
        return;
    // Moved down, the list shows what lies above.
    m_scrollDirection = moved > 0 ? -1 : 1;
    // What comes into sight is made now, in this pass; it is drawn in a later one. It is at most a screen of
    // parts (and usually none: they were made ahead).
    const QRect visible = visibleArea();
    constexpr int unbounded = std::numeric_limits<int>::max();
    MarkdownView::Allowance now{QDeadlineTimer(QDeadlineTimer::Forever), unbounded, unbounded};
    prepareRows(visible, moved > 0, now);
    // Only a scroll gives making ahead a new allowance. Rows that move or grow by themselves (an answer
    // streaming in below) push what was made ahead out of the layouts kept: made again after every such
    // move, it would take turns with them for as long as they move.
    m_prepareAllowance = aheadAllowance(visible);
    scheduleAhead();
}

void ChatMessageList::scheduleAhead()
{
    SliceScheduler::instance().schedule(this, SliceScheduler::Scrolling,
                                        [this](QDeadlineTimer deadline) { return prepareAhead(deadline); });
}

int ChatMessageList::aheadAllowance(const QRect &visible) const
{
    // What is made ahead, and the segments on screen (each drawn again with every frame), all keep their
    // layouts together: nothing made in one round is given up to the segments made after it.
    int onScreen = 0;
    for (Row *row : rowsIn(visible)) {
        if (const MarkdownView *view = row->content()->markdownView())
            onScreen += view->segmentsIn(QRect(view->mapFrom(this, visible.topLeft()), visible.size()));
    }
    const int capacity = ResidentLayouts::shared().capacity();
    return std::clamp(capacity - onScreen, 0, capacity / 2);
}

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keysFrom && event->type() == QEvent::KeyPress
        && moveByKey(rowHolding(m_keysFrom), static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_scrolled && event->type() == QEvent::Move) {
        const auto *move = static_cast<QMoveEvent *>(event);
        scrolled(move->pos().y() - move->oldPos().y());
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
               && watched->property(RowRefreshQueue::rowGroupProperty).toBool()) {
        // A group or block moved or changed its height: rows may have come into sight without a scroll,
        // made with what is left of the last scroll's allowance.
        if (m_prepareAllowance > 0 && !SliceScheduler::instance().isScheduled(this))
            scheduleAhead();
    }
    return QWidget::eventFilter(watched, event);
}

QRect ChatMessageList::visibleArea() const
{
    if (!isVisible())
        return {};
    QRect area = rect();
    if (m_scrolled && m_scrolled->parentWidget())
        area &= QRect(mapFrom(m_scrolled->parentWidget(), QPoint()), m_scrolled->parentWidget()->size());
    return area;
}

QList<ChatMessageList::Row *> ChatMessageList::rowsIn(const QRect &area) const
{
    QList<Row *> inArea;
    if (area.isEmpty())
        return inArea;
    for (QWidget *block : std::as_const(m_blocks)) {
        if (!block->geometry().intersects(area))
            continue;
        for (int g = 0; g < rowsOf(block)->count(); ++g) {
            QWidget *group = rowsOf(block)->itemAt(g)->widget();
            const QRect groupRect = group->geometry().translated(block->pos());
            if (!groupRect.intersects(area))
                continue;
            for (int i = 0; i < rowsOf(group)->count(); ++i) {
                auto *row = static_cast<Row *>(rowsOf(group)->itemAt(i)->widget());
                if (row->geometry().translated(groupRect.topLeft()).intersects(area))
                    inArea.append(row);
            }
        }
    }
    return inArea;
}

bool ChatMessageList::prepareRows(const QRect &area, bool bottomFirst, MarkdownView::Allowance &allowance)
{
    QList<Row *> inArea = rowsIn(area);
    if (bottomFirst)
        std::reverse(inArea.begin(), inArea.end());
    for (Row *row : std::as_const(inArea)) {
        MarkdownView *view = row->content()->markdownView();
        if (view && !view->prepare(QRect(view->mapFrom(this, area.topLeft()), area.size()), bottomFirst, allowance))
            return false;
    }
    return true;
}

bool ChatMessageList::prepareAhead(QDeadlineTimer deadline)
{
    // At most one batch of segments shown per pass: showing asks the X server where the pointer is.
    MarkdownView::Allowance slice{deadline, m_prepareAllowance, 1};
    const QRect visible = visibleArea();
    const bool upward = m_scrollDirection < 0;
    bool done = prepareRows(visible, upward, slice);
    if (done && m_scrollDirection != 0) {
        const QRect ahead = visible.translated(0, m_scrollDirection * visible.height()) & rect();
        done = prepareRows(ahead, upward, slice);
    }
    m_prepareAllowance = slice.segments;
    // A batch made but not yet shown is shown in the next pass, even once nothing more may be made.
    return !slice.showLeft && (done || m_prepareAllowance <= 0);
}
