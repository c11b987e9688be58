#include "ui/message/markdown/MarkdownSegmentPreparer.h"

#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/MarkdownSegmentStore.h"

#include <QVarLengthArray>

#include <algorithm>

MarkdownSegmentPreparer::MarkdownSegmentPreparer(MarkdownSegmentStore &store, Allowance &allowance)
    : m_store(store), m_allowance(allowance)
{
}

bool MarkdownSegmentPreparer::prepare(const QRect &area, bool bottomFirst)
{
    auto waiting = [](const MarkdownSegmentStore::Segment &segment) {
        return !segment.widget || (segment.code && !static_cast<const CodeBlockView *>(segment.widget)->isBuilt());
    };
    const QList<MarkdownSegmentStore::Segment> &segments = m_store.segments();
    QVarLengthArray<qsizetype, 32> inArea;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (waiting(segments[i]) && m_store.segmentRect(segments[i]).intersects(area))
            inArea.append(i);
    }
    if (bottomFirst)
        std::reverse(inArea.begin(), inArea.end());
    bool worked = false;
    bool done = true;
    for (qsizetype i : inArea) {
        if (!make(i, worked)) {
            done = false;
            break;
        }
    }
    return settleFilling(area, worked, done);
}

bool MarkdownSegmentPreparer::inFilling(qsizetype index) const
{
    const QList<MarkdownSegmentStore::Segment> &segments = m_store.segments();
    const QWidget *filling = m_store.batches().filling();
    return index >= 0 && index < segments.size() && filling && segments[index].widget
           && segments[index].widget->parentWidget() == filling;
}

bool MarkdownSegmentPreparer::make(qsizetype index, bool &worked)
{
    MarkdownSegmentBatches &batches = m_store.batches();
    const MarkdownSegmentStore::Segment &segment = m_store.segments()[index];
    // Showing a batch is a unit of work of its own, of about the time the last one took: a batch is begun, or
    // filled further, only while that much time is left before the deadline, rather than running the slice
    // over. (The first segment of an allowance is made whatever the time, so that slices always get on.)
    const bool begins = !segment.widget && !inFilling(index - 1) && !inFilling(index + 1);
    const bool late = m_allowance.made > 0
                      && (segment.widget ? m_allowance.deadline.hasExpired() : !batches.hasTimeToShow(m_allowance.deadline));
    const bool filling = batches.filling() != nullptr;
    if (m_allowance.segments <= 0 || (begins && filling && m_allowance.batches <= 0) || late)
        return false;
    if (begins && filling) {
        batches.showFillingTimed();
        --m_allowance.batches;
        worked = true;
        if (!batches.hasTimeToShow(m_allowance.deadline))
            return false;
    }
    --m_allowance.segments;
    ++m_allowance.made;
    worked = true;
    if (segment.widget) {
        static_cast<CodeBlockView *>(segment.widget)->ensureBuilt();
        return true;
    }
    QWidget *batch = begins ? batches.beginFilling() : batches.filling();
    if (!m_metrics)
        m_metrics.emplace(m_store.metrics());
    const bool code = segment.code;
    const int width = segment.rect.width();
    QWidget *made = m_store.restoreAt(index, *m_metrics, batch);
    // A text run is laid out now, within the time allowed, not when its batch shows.
    if (!code)
        made->heightForWidth(width);
    return true;
}

bool MarkdownSegmentPreparer::settleFilling(const QRect &area, bool worked, bool done)
{
    // The batch is kept hidden while the rest of its run is made in the passes after: not once the run is made
    // in area or nothing more may be made, nor where it is drawn.
    MarkdownSegmentBatches &batches = m_store.batches();
    if (!batches.filling())
        return done;
    const QRect filled = MarkdownSegmentBatches::area(batches.filling());
    if (filled.intersects(m_store.shownArea())) {
        batches.showFillingTimed();
    } else if (m_allowance.segments <= 0 || (done && filled.intersects(area))) {
        if (!worked || batches.hasTimeToShow(m_allowance.deadline)) {
            batches.showFillingTimed();
        } else {
            m_allowance.showLeft = true;
            done = false;
        }
    }
    return done;
}
