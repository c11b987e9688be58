#include "ui/message/markdown/MarkdownSegmentStore.h"

#include "engine/OffThreadRelease.h"
#include "engine/SliceScheduler.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/MarkdownMetrics.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/message/markdown/ResidentLayouts.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHashFunctions>
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>

using Doc = MarkdownDocument;

namespace {

// A parsed answer is a large tree of small lists: the last reference to it is dropped off the GUI thread,
// where freeing it holds up nothing on screen.
void releaseOffThread(std::shared_ptr<const MarkdownDocument> doc)
{
    if (doc && doc.use_count() == 1)
        OffThreadRelease::release(std::move(doc));
}

} // namespace

// The state of one update().
struct MarkdownSegmentStore::Making {
    int width = 0;
    // The work comes in units: a segment made or replaced, a text run laid out at the view's width with it, so
    // that placing the segments afterwards lays nothing out. After the first unit no new segment is begun once
    // sliceEnd has passed, unless the segments made do not reach down to cover yet.
    bool unitDone = false;
    qreal bottom = 0; // where the last segment made ends, were they placed now

    void laidOut(const Segment &segment)
    {
        if (!segment.code && width > 0)
            bottom += segment.gapBefore + segment.widget->heightForWidth(width);
        else if (segment.code)
            bottom += segment.gapBefore + segment.widget->sizeHint().height();
        unitDone = true;
    }
};

MarkdownSegmentStore::MarkdownSegmentStore(QWidget *view)
    : m_view(view), m_batches(view, this)
{
}

MarkdownSegmentStore::~MarkdownSegmentStore()
{
    // The segments go first, so that the parse they refer to is freed on another thread.
    clear();
}

MarkdownMetrics MarkdownSegmentStore::metrics() const
{
    Q_ASSERT(m_doc && m_theme);
    return MarkdownMetrics(*m_doc, *m_theme, m_view->font());
}

QList<MarkdownSegmentStore::Segment> MarkdownSegmentStore::plan(const MarkdownMetrics &metrics)
{
    const Doc &doc = metrics.document();
    QList<Segment> segments;
    // Code blocks and tables are segments of their own: a table is laid out again only when it
    // changes itself, not whenever the text streaming in after it does.
    auto alone = [&doc](int block) {
        const Doc::Block::Kind kind = doc.blocks[block].kind;
        return kind == Doc::Block::Kind::CodeBlock || kind == Doc::Block::Kind::Table;
    };
    for (int i = 0; i < doc.blocks.size(); ++i) {
        const bool code = doc.blocks[i].kind == Doc::Block::Kind::CodeBlock;
        const bool extend = !alone(i) && !segments.isEmpty() && !alone(segments.last().first)
                            && segments.last().last - segments.last().first + 1 < maxBlocksPerSegment;
        if (extend) {
            segments.last().last = i;
        } else {
            segments.append({code, i, i, 0, metrics.gapBefore(i), nullptr, {}, {}});
        }
        segments.last().fingerprint = qHashMulti(segments.last().fingerprint, doc.blocks[i].fingerprint);
    }
    return segments;
}

bool MarkdownSegmentStore::update(const DocumentPtr &doc, int width, QDeadlineTimer sliceEnd, int cover)
{
    // The parse replaced is freed once no segment refers to it any more.
    DocumentPtr replaced = doc != m_doc ? std::exchange(m_doc, doc) : nullptr;
    const MarkdownMetrics metrics = this->metrics();
    QList<Segment> next = plan(metrics);
    // Segments that replace one already shown are made at once; segments added after the last one shown are
    // made for a slice of time per pass of the event loop, the rest in the passes after.
    const qsizetype planned = next.size();
    qsizetype made = planned;
    m_batches.begin();
    Making making{width};
    m_firstChanged = -1;
    for (qsizetype i = 0; i < next.size(); ++i) {
        Segment &segment = next[i];
        Segment *old = i < m_segments.size() ? &m_segments[i] : nullptr;
        if (old && takeOver(segment, *old, metrics, making)) {
            if (making.unitDone && m_firstChanged < 0)
                m_firstChanged = i;
            continue;
        }
        if (!old && making.unitDone && sliceEnd.hasExpired() && making.bottom >= cover) {
            made = i;
            break;
        }
        if (m_firstChanged < 0)
            m_firstChanged = i;
        // A new code block makes its parts once it is drawn or comes near the screen: most of a long answer's
        // blocks lie off screen when it arrives. A screen reader reads them all, so for it they are made now.
        segment.widget = createSegment(segment, metrics, m_batches.batchFor(i, old != nullptr), QAccessible::isActive());
        segment.widget->show(); // within its hidden batch: shown with it
        making.laidOut(segment);
    }
    next.resize(made);
    if (m_firstChanged < 0 && made < m_segments.size())
        m_firstChanged = made; // segments at the end went
    clearSegments();
    releaseOffThread(std::move(replaced));
    m_batches.end();
    m_segments = next;
    return made == planned;
}

bool MarkdownSegmentStore::takeOver(Segment &segment, Segment &old, const MarkdownMetrics &metrics, Making &making)
{
    if (old.code == segment.code && old.fingerprint == segment.fingerprint) {
        segment.widget = std::exchange(old.widget, nullptr);
        segment.rect = old.rect; // a segment let go stays a record
        segment.heights = old.heights;
        if (!segment.code && segment.widget)
            static_cast<MarkdownTextSegment *>(segment.widget)->adopt(m_doc, segment.first, segment.last);
        return true;
    }
    if (!old.widget || old.code != segment.code)
        return false;
    if (segment.code) {
        const Doc::Block &block = m_doc->blocks[segment.first];
        auto *view = static_cast<CodeBlockView *>(std::exchange(old.widget, nullptr));
        view->setCode(block.language, block.code, m_theme->dark, view->isBuilt() || QAccessible::isActive());
        segment.widget = view;
        making.unitDone = true;
        return true;
    }
    // Mostly the last run of text, growing as the answer streams in.
    auto *text = static_cast<MarkdownTextSegment *>(std::exchange(old.widget, nullptr));
    text->rebuild(segment.first, segment.last, m_doc, metrics);
    segment.widget = text;
    making.laidOut(segment);
    return true;
}

QWidget *MarkdownSegmentStore::createSegment(const Segment &segment, const MarkdownMetrics &metrics, QWidget *parent,
                                            bool partsNow)
{
    if (segment.code) {
        auto *view = new CodeBlockView(parent);
        const Doc::Block &block = m_doc->blocks[segment.first];
        view->setCode(block.language, block.code, m_theme->dark, partsNow);
        connect(view, &CodeBlockView::layoutReleased, this, &MarkdownSegmentStore::scheduleLetGo);
        return view;
    }
    auto *text = new MarkdownTextSegment(segment.first, segment.last, m_doc, metrics, parent);
    connect(text, &MarkdownTextSegment::linkActivated, this, &MarkdownSegmentStore::linkActivated);
    connect(text, &MarkdownTextSegment::layoutReleased, this, &MarkdownSegmentStore::scheduleLetGo);
    return text;
}

QWidget *MarkdownSegmentStore::restoreAt(qsizetype index, const MarkdownMetrics &metrics, QWidget *batch)
{
    return restore(m_segments[index], metrics, batch);
}

QWidget *MarkdownSegmentStore::restore(Segment &segment, const MarkdownMetrics &metrics, QWidget *parent)
{
    // By default straight in the view, above the batches: the one whose area it lies in held it before.
    segment.widget = createSegment(segment, metrics, parent ? parent : m_view);
    segment.widget->setGeometry(parent ? segment.rect.translated(-parent->pos()) : segment.rect);
    segment.widget->show(); // in a hidden batch: shown with it
    return segment.widget;
}

bool MarkdownSegmentStore::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched->parent() == m_view)
        Q_EMIT segmentResized();
    return QObject::eventFilter(watched, event);
}

void MarkdownSegmentStore::clear()
{
    clearSegments();
    releaseOffThread(std::exchange(m_doc, nullptr));
}

void MarkdownSegmentStore::clearSegments()
{
    for (Segment &segment : m_segments)
        delete segment.widget;
    m_segments.clear();
    m_batches.removeEmpty();
    // Segments made ahead that a new parse keeps are shown with it.
    m_batches.showFilling();
}

bool MarkdownSegmentStore::shed(QDeadlineTimer deadline)
{
    while (!m_segments.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        delete m_segments.takeLast().widget;
    }
    clear();
    return true;
}

QRect MarkdownSegmentStore::segmentRect(const Segment &segment) const
{
    if (!segment.widget)
        return segment.rect;
    const QWidget *batch = segment.widget->parentWidget();
    return segment.widget->geometry().translated(batch == m_view ? QPoint() : batch->pos());
}

QRect MarkdownSegmentStore::shownArea() const
{
    // (The area its ancestors show: visibleRegion() leaves out opaque children, such as the code.)
    QRect shown = m_view->isVisible() ? m_view->rect() : QRect();
    for (const QWidget *ancestor = m_view->parentWidget(); ancestor && !shown.isEmpty(); ancestor = ancestor->parentWidget()) {
        shown &= QRect(m_view->mapFrom(ancestor, QPoint()), ancestor->size());
        if (ancestor->isWindow())
            break;
    }
    return shown;
}

int MarkdownSegmentStore::heightAt(qsizetype index, int width, const MarkdownMetrics &metrics)
{
    Segment &segment = m_segments[index];
    // A segment let go answers from its record (code does not wrap); at a width it has no height for, it is
    // made again.
    if (!segment.widget) {
        const std::optional<int> known = segment.code ? std::optional<int>(segment.rect.height()) : segment.heights.find(width);
        if (known)
            return *known;
        restore(segment, metrics);
    }
    return segment.code ? segment.widget->sizeHint().height() : segment.widget->heightForWidth(width);
}

qsizetype MarkdownSegmentStore::firstResized(int width) const
{
    // A segment let go keeps the height it was placed with; only made ones can have changed.
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const Segment &segment = m_segments[i];
        if (!segment.widget)
            continue;
        const int height = segment.code ? segment.widget->sizeHint().height() : segment.widget->heightForWidth(width);
        if (height != segment.rect.height())
            return i;
    }
    return -1;
}

void MarkdownSegmentStore::place(const QList<QRect> &rects, int width)
{
    m_placedWidth = width;
    QList<QWidget *> widgets;
    widgets.reserve(m_segments.size());
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        m_segments[i].rect = rects[i];
        widgets.append(m_segments[i].widget);
    }
    m_batches.place(widgets, rects);
}

void MarkdownSegmentStore::ensureBuilt(const QRect &area)
{
    std::optional<MarkdownMetrics> made;
    for (Segment &segment : m_segments) {
        if (!segmentRect(segment).intersects(area))
            continue;
        if (!segment.widget) {
            if (!made)
                made.emplace(metrics());
            restore(segment, *made);
        } else if (segment.code) {
            static_cast<CodeBlockView *>(segment.widget)->ensureBuilt();
        }
    }
}

int MarkdownSegmentStore::segmentsIn(const QRect &area) const
{
    return int(std::count_if(m_segments.cbegin(), m_segments.cend(),
                             [&](const Segment &segment) { return segmentRect(segment).intersects(area); }));
}

QList<QWidget *> MarkdownSegmentStore::widgets()
{
    std::optional<MarkdownMetrics> made;
    QList<QWidget *> widgets;
    for (Segment &segment : m_segments) {
        if (!segment.widget) {
            if (!made)
                made.emplace(metrics());
            restore(segment, *made);
        }
        widgets.append(segment.widget);
    }
    return widgets;
}

int MarkdownSegmentStore::builtCount() const
{
    return int(std::count_if(m_segments.cbegin(), m_segments.cend(), [](const Segment &s) { return s.widget != nullptr; }));
}

QString MarkdownSegmentStore::shownText() const
{
    QStringList parts;
    for (const Segment &segment : m_segments) {
        if (segment.code && !segment.widget) {
            parts.append(m_doc->blocks[segment.first].code);
        } else if (segment.code) {
            parts.append(static_cast<const CodeBlockView *>(segment.widget)->code());
        } else if (segment.widget) {
            parts.append(static_cast<const MarkdownTextSegment *>(segment.widget)->shownText());
        } else {
            // A run let go is built aside for its text.
            const MarkdownTextSegment run(segment.first, segment.last, m_doc, metrics());
            parts.append(run.shownText());
        }
    }
    return parts.join(QLatin1Char('\n')).remove(QChar::ObjectReplacementCharacter);
}

void MarkdownSegmentStore::scheduleLetGo()
{
    // Destroying the widgets is the larger part of giving layouts up: it is done in a slice of that work,
    // not in the loop's next turn after it, where the views of all the segments given up in a pass took
    // their turns one after another, outside any budget.
    SliceScheduler &scheduler = SliceScheduler::instance();
    if (!scheduler.isScheduled(this)) {
        scheduler.schedule(this, SliceScheduler::Release, [this](QDeadlineTimer) {
            letGoReleased();
            return true;
        });
    }
}

bool MarkdownSegmentStore::keepsWidget(const Segment &segment, const QRect &onScreen, const QWidget *focus) const
{
    // A segment on screen stays (it would be drawn again at once): with more segments on screen than layouts
    // kept, they would take turns forever. So does one whose link or code has the keyboard, and one that still
    // has its layout.
    if (ResidentLayouts::shared().holds(segment.widget) || segmentRect(segment).intersects(onScreen)
        || (focus && segment.widget->isAncestorOf(focus)))
        return true;
    if (segment.code)
        return static_cast<const CodeBlockView *>(segment.widget)->isBuilt();
    return static_cast<const MarkdownTextSegment *>(segment.widget)->isBuilt();
}

void MarkdownSegmentStore::letGoReleased()
{
    // Assistive technologies read the segments off screen too.
    if (QAccessible::isActive())
        return;
    const QRect onScreen = shownArea();
    const QWidget *focus = QApplication::focusWidget();
    for (Segment &segment : m_segments) {
        if (!segment.widget || keepsWidget(segment, onScreen, focus))
            continue;
        segment.rect = segmentRect(segment);
        if (segment.code) {
            segment.rect.setHeight(segment.widget->sizeHint().height());
        } else {
            segment.heights = static_cast<const MarkdownTextSegment *>(segment.widget)->heights();
            // It answers the width it lies at from its record whatever widths it was asked since, so that
            // measuring the view again never makes it to be measured.
            if (m_placedWidth > 0 && !segment.heights.find(m_placedWidth))
                segment.heights.store(m_placedWidth, segment.rect.height());
        }
        delete std::exchange(segment.widget, nullptr);
    }
    m_batches.removeEmpty();
}
