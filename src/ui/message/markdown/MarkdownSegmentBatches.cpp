#include "ui/message/markdown/MarkdownSegmentBatches.h"

#include <QElapsedTimer>
#include <QVarLengthArray>
#include <QWidget>

MarkdownSegmentBatches::MarkdownSegmentBatches(QWidget *view, QObject *filter)
    : m_view(view), m_filter(filter)
{
}

bool MarkdownSegmentBatches::hasTimeToShow(QDeadlineTimer deadline) const
{
    return deadline.isForever() || deadline.remainingTimeNSecs() > m_showNs;
}

QWidget *MarkdownSegmentBatches::newBatch()
{
    auto *batch = new QWidget(m_view);
    batch->installEventFilter(m_filter); // its segments' size changes are the view's
    return batch;
}

void MarkdownSegmentBatches::begin()
{
    m_made.clear();
    m_replacing.clear();
    m_lastMade = -2;
}

QWidget *MarkdownSegmentBatches::batchFor(qsizetype index, bool replaces)
{
    if (m_lastMade != index - 1)
        m_made.append(newBatch());
    m_lastMade = index;
    if (replaces && !m_replacing.contains(m_made.last()))
        m_replacing.append(m_made.last());
    return m_made.last();
}

void MarkdownSegmentBatches::end()
{
    m_batches.append(m_made);
}

void MarkdownSegmentBatches::showMade(QDeadlineTimer sliceEnd)
{
    // Showing a batch waits for the X server (Qt asks it where the pointer is), about as long as it took the
    // last time: unless that much of the slice is left, the batches wait for the next pass, where showing them
    // is a unit of its own.
    for (QWidget *batch : std::exchange(m_made, {})) {
        if (m_replacing.contains(batch))
            batch->show();
        else
            m_unshown.append(batch);
    }
    m_replacing.clear();
    if (hasTimeToShow(sliceEnd))
        showUnshown();
}

bool MarkdownSegmentBatches::showUnshown()
{
    QElapsedTimer showing;
    showing.start();
    bool shown = false;
    for (const QPointer<QWidget> &batch : std::exchange(m_unshown, {})) {
        if (batch && !batch->children().isEmpty()) {
            batch->show();
            shown = true;
        }
    }
    if (shown)
        m_showNs = showing.nsecsElapsed();
    return shown;
}

QWidget *MarkdownSegmentBatches::beginFilling()
{
    m_filling = newBatch();
    m_filling->setGeometry(m_view->rect());
    m_batches.append(m_filling);
    return m_filling;
}

void MarkdownSegmentBatches::showFilling()
{
    QWidget *batch = m_filling;
    m_filling = nullptr;
    if (!batch || batch->children().isEmpty())
        return;
    // Fitted to its segments before it shows (it covered the view while it was filled).
    const QRect area = MarkdownSegmentBatches::area(batch);
    const QPoint moved = area.topLeft() - batch->pos();
    batch->setGeometry(area);
    for (QObject *child : batch->children())
        static_cast<QWidget *>(child)->move(static_cast<QWidget *>(child)->pos() - moved);
    batch->show();
}

void MarkdownSegmentBatches::showFillingTimed()
{
    QElapsedTimer shown;
    shown.start();
    showFilling();
    m_showNs = shown.nsecsElapsed();
}

bool MarkdownSegmentBatches::fillingIn(const QRect &area) const
{
    return m_filling && MarkdownSegmentBatches::area(m_filling).intersects(area);
}

QRect MarkdownSegmentBatches::area(const QWidget *batch)
{
    QRect area;
    for (const QObject *child : batch->children())
        area |= static_cast<const QWidget *>(child)->geometry();
    return area.translated(batch->pos());
}

void MarkdownSegmentBatches::place(const QList<QWidget *> &widgets, const QList<QRect> &rects)
{
    // Where batches overlap, the newer one is on top, and a segment inside an older batch's area is always
    // one that replaced it, in a newer batch. A batch's segments are neighbours, so the batch of the segment
    // before is nearly always the one looked for. Only what moved is placed again: a long answer has hundreds
    // of segments, and placing a widget where it already is still costs Qt a walk of its parent's opaque
    // children.
    QVarLengthArray<std::pair<QWidget *, QRect>, 16> batchRects;
    auto areaOf = [&batchRects](QWidget *batch) -> QRect & {
        for (qsizetype i = batchRects.size() - 1; i >= 0; --i) {
            if (batchRects[i].first == batch)
                return batchRects[i].second;
        }
        batchRects.append({batch, QRect()});
        return batchRects.back().second;
    };
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (widgets[i] && widgets[i]->parentWidget() != m_view)
            areaOf(widgets[i]->parentWidget()) |= rects[i];
    }
    // (A widget never placed is placed even where it already is, lest showing it fit it to its size hint.)
    auto put = [](QWidget *widget, const QRect &rect) {
        if (widget->geometry() != rect || !widget->testAttribute(Qt::WA_Resized))
            widget->setGeometry(rect);
    };
    for (const auto &[batch, rect] : std::as_const(batchRects))
        put(batch, rect);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (!widgets[i])
            continue;
        QWidget *batch = widgets[i]->parentWidget();
        put(widgets[i], batch == m_view ? rects[i] : rects[i].translated(-batch->pos()));
    }
}

void MarkdownSegmentBatches::removeEmpty()
{
    m_batches.removeIf([](QWidget *batch) {
        if (!batch->children().isEmpty())
            return false;
        delete batch;
        return true;
    });
}
