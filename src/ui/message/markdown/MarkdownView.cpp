#include "ui/message/markdown/MarkdownView.h"

#include "engine/OffThreadRelease.h"
#include "engine/SliceScheduler.h"
#include "platform/BackgroundThread.h"
#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/MarkdownLinkPolicy.h"
#include "ui/message/markdown/MarkdownMarkerPainter.h"
#include "ui/message/markdown/MarkdownMetrics.h"
#include "ui/message/markdown/MarkdownParser.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/text/PlainTextView.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVarLengthArray>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cmath>

using Doc = MarkdownDocument;

namespace {

// Whether more than ns is left before the deadline (always, for one that never expires).
bool hasTimeFor(QDeadlineTimer deadline, qint64 ns)
{
    return deadline.isForever() || deadline.remainingTimeNSecs() > ns;
}

// Parses run here, never on the GUI thread. The pool is never destroyed: a runaway parse of
// hostile text must not hold up the end of the process.
QThreadPool *parsePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(32);
        return p;
    }();
    return pool;
}

qint64 tableCells(const Doc &doc)
{
    qint64 cells = 0;
    for (const Doc::Block &block : doc.blocks) {
        if (block.kind == Doc::Block::Kind::Table)
            cells += qint64(block.rows.size()) * block.alignments.size();
    }
    return cells;
}

// A parsed answer is a large tree of small lists: the last reference to it is dropped off the GUI thread,
// where freeing it holds up nothing on screen.
void releaseOffThread(std::shared_ptr<const MarkdownDocument> doc)
{
    if (doc && doc.use_count() == 1)
        OffThreadRelease::release(std::move(doc));
}

// Posted below the priority of a window's paint: a result is taken after the paint already due, and what
// it changes is painted in the next round of posted events, not in the same one.
const QEvent::Type parseResultEvent = QEvent::Type(QEvent::registerEventType());
constexpr int parseResultPriority = Qt::LowEventPriority - 1;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

MarkdownView::MarkdownView(MessageRole role, QWidget *parent)
    : QWidget(parent), m_role(role), m_dark(Appearance::isDark(palette()))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_budget.setSingleShot(true);
    connect(&m_budget, &QTimer::timeout, this, &MarkdownView::budgetExpired);
    connect(&m_watcher, &QFutureWatcher<DocumentPtr>::finished, this, &MarkdownView::parseEnded);
}

MarkdownView::~MarkdownView()
{
    // A parse still running finishes on its own; its result is dropped. The segments go first, so that
    // the parse they refer to is freed on a parse thread.
    m_watcher.disconnect(this);
    clearSegments();
    releaseOffThread(std::exchange(m_doc, nullptr));
}

const MarkdownTheme &MarkdownView::theme() const
{
    return MarkdownTheme::cached(m_role, m_dark);
}

bool MarkdownView::isUpToDate() const
{
    if (m_awaitingParse)
        return false;
    if (m_fallback)
        return m_plain && m_plain->text() == m_content && m_plain->isLaidOut(m_plain->width());
    return m_doc && m_renderedContent == m_content && !SliceScheduler::instance().isScheduled(this);
}

void MarkdownView::setRole(MessageRole role)
{
    if (role == m_role)
        return;
    m_role = role;
    if (m_doc && !m_fallback)
        apply(m_doc, m_renderedContent, true);
}

void MarkdownView::setContent(const QString &content)
{
    setContent(content, MarkdownRenderingGuard::analyze(content));
}

void MarkdownView::setContent(const QString &content, std::optional<MarkdownRenderingFallbackReason> verdict)
{
    if (content == m_content && (m_parsing || m_fallback || m_renderedContent == content))
        return;
    m_content = content;
    m_verdict = verdict;
    if (verdict) {
        m_awaitingParse = false;
        return showPlain(*verdict);
    }
    m_awaitingParse = true;
    if (!m_doc && !m_fallback && (m_previewing || content.size() <= previewLimit))
        showPreview();
    // Newer text waits for the parse in flight. Shown plain until then, it is shown plain as it is.
    if (m_fallback)
        showPlain(*m_fallback);
    if (!m_parsing)
        startParse();
}

namespace {
std::atomic<int> parseBudget{MarkdownView::defaultParseBudgetMs};
}

int MarkdownView::parseBudgetMs()
{
    return parseBudget.load();
}

void MarkdownView::setParseBudgetMs(int milliseconds)
{
    parseBudget.store(milliseconds);
}

std::optional<MarkdownRenderingFallbackReason> MarkdownView::refusal() const
{
    if (m_verdict)
        return m_verdict;
    if (MarkdownRenderingGuard::parseTimedOut(m_content))
        return MarkdownRenderingFallbackReason::ExcessiveInlineContent;
    return std::nullopt;
}

void MarkdownView::refuse()
{
    m_awaitingParse = false;
    showPlain(MarkdownRenderingFallbackReason::ExcessiveInlineContent);
    Q_EMIT refused(MarkdownRenderingFallbackReason::ExcessiveInlineContent);
}

void MarkdownView::startParse()
{
    m_parsing = true;
    m_parsedContent = m_content;
    m_budget.start(parseBudgetMs());
    auto startedAt = std::make_shared<std::atomic<qint64>>(-1);
    m_parseStartedAt = startedAt;
    // Text that grew at its end is parsed on from the last top-level block of the text drawn: only that part
    // can have changed.
    DocumentPtr previous;
    if (m_doc && m_doc->resume.offset >= 0 && m_content.size() >= m_doc->resume.offset
        && QStringView(m_content).left(m_doc->resume.offset) == QStringView(m_renderedContent).left(m_doc->resume.offset))
        previous = m_doc;
    m_watcher.setFuture(QtConcurrent::run(parsePool(), [text = m_content, previous, startedAt] {
        BackgroundThread::enter("kivo-parse");
        // Parses take turns; the budget counts from this parse's turn.
        const auto started = [&startedAt] { startedAt->store(steadyMs()); };
        return std::make_shared<const Doc>(previous ? MarkdownParser::parseFrom(*previous, text, started)
                                                    : MarkdownParser::parse(text, started));
    }));
}

void MarkdownView::parseEnded()
{
    m_parseInTime = m_budget.isActive();
    m_budget.stop();
    m_resultDue = true;
    QCoreApplication::postEvent(this, new QEvent(parseResultEvent), parseResultPriority);
}

void MarkdownView::parseFinished()
{
    m_parsing = false;
    const bool inTime = m_parseInTime;
    if (m_parsedContent != m_content) {
        // The text that waited has its turn, unless it was refused: by the guard when it came (it shows
        // plain already), or meanwhile by another view's parse of the same text.
        if (!refusal())
            startParse();
        else if (!m_verdict)
            refuse();
        return;
    }
    if (!inTime)
        return;
    if (refusal()) {
        // Refused meanwhile (another view's parse of the same text ran over its budget).
        return refuse();
    }
    const DocumentPtr doc = m_watcher.result();
    if (tableCells(*doc) > MarkdownRenderingGuard::maxTableCells) {
        // More cells than the guard's estimate saw (tables in lists, say): refused like a slow parse.
        MarkdownRenderingGuard::recordParseTimeout(m_parsedContent);
        return refuse();
    }
    apply(doc, m_parsedContent, false);
}

void MarkdownView::budgetExpired()
{
    // The budget counts from the start of the parse, not from a wait for a free thread.
    const qint64 startedAt = m_parseStartedAt ? m_parseStartedAt->load() : 0;
    const qint64 left = startedAt < 0 ? parseBudgetMs() : startedAt + parseBudgetMs() - steadyMs();
    if (left > 0)
        return m_budget.start(int(left));
    MarkdownRenderingGuard::recordParseTimeout(m_parsedContent);
    if (m_parsedContent == m_content)
        return refuse();
    // The text now waiting for its turn is shown plain meanwhile.
    showPlain(MarkdownRenderingFallbackReason::ExcessiveInlineContent);
}

void MarkdownView::setFallback(std::optional<MarkdownRenderingFallbackReason> reason)
{
    if (reason == m_fallback)
        return;
    m_fallback = reason;
    Q_EMIT fallbackReasonChanged();
}

PlainTextView *MarkdownView::ensurePlainView()
{
    if (!m_plain) {
        m_plain = new PlainTextView(this);
        m_plain->resize(width(), 0);
        connect(m_plain, &PlainTextView::heightChanged, this, [this] {
            m_heights.clear();
            relayout();
        });
    }
    return m_plain;
}

void MarkdownView::showPreview()
{
    m_previewing = true;
    m_heights.clear();
    ensurePlainView()->setFont(font());
    m_plain->setTextColor(theme().text);
    m_plain->setText(m_content);
    m_plain->show();
    relayout();
}

void MarkdownView::showPlain(MarkdownRenderingFallbackReason reason)
{
    clearSegments();
    m_heights.clear();
    releaseOffThread(std::exchange(m_doc, nullptr));
    m_renderedContent.clear();
    m_previewing = false;
    ensurePlainView();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(QFontInfo(this->font()).pixelSize());
    m_plain->setFont(font);
    m_plain->setTextColor(DesignSystem::Colors::primary.resolve());
    m_plain->setText(m_content);
    m_plain->show();
    setFallback(reason);
    relayout();
    Q_EMIT rendered();
}

QList<MarkdownView::Segment> MarkdownView::plan(const MarkdownMetrics &metrics) const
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

QWidget *MarkdownView::createSegment(const Segment &segment, const MarkdownMetrics &metrics, QWidget *parent)
{
    if (segment.code) {
        auto *view = new CodeBlockView(parent);
        const Doc::Block &block = m_doc->blocks[segment.first];
        view->setCode(block.language, block.code, m_dark);
        connect(view, &CodeBlockView::layoutReleased, this, &MarkdownView::scheduleLetGo);
        return view;
    }
    auto *text = new MarkdownTextSegment(segment.first, segment.last, m_doc, metrics, parent);
    connect(text, &MarkdownTextSegment::linkActivated, this, [this](const QString &url) {
        Q_EMIT linkActivated(url);
        MarkdownLinkPolicy::open(url);
    });
    connect(text, &MarkdownTextSegment::layoutReleased, this, &MarkdownView::scheduleLetGo);
    return text;
}

QWidget *MarkdownView::restore(Segment &segment, const MarkdownMetrics &metrics, QWidget *parent)
{
    // By default straight in this view, above the batches: the one whose area it lies in held it before.
    segment.widget = createSegment(segment, metrics, parent ? parent : this);
    segment.widget->setGeometry(parent ? segment.rect.translated(-parent->pos()) : segment.rect);
    segment.widget->show(); // in a hidden batch: shown with it
    return segment.widget;
}

QWidget *MarkdownView::newBatch()
{
    auto *batch = new QWidget(this);
    batch->installEventFilter(this); // its segments' size changes are ours
    return batch;
}

bool MarkdownView::prepare(const QRect &area, bool bottomFirst, Allowance &allowance)
{
    if (!m_doc || m_fallback || !isVisible() || area.isEmpty())
        return true;
    auto waiting = [](const Segment &segment) {
        return !segment.widget || (segment.code && !static_cast<const CodeBlockView *>(segment.widget)->isBuilt());
    };
    QVarLengthArray<qsizetype, 32> inArea;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (waiting(m_segments[i]) && segmentRect(m_segments[i]).intersects(area))
            inArea.append(i);
    }
    if (bottomFirst)
        std::reverse(inArea.begin(), inArea.end());
    // Neighbours let go are made in one hidden batch, shown once they are in place, as apply() makes new
    // segments: showing a widget under the pointer asks the X server where the pointer is, a batch asks once.
    // Made ahead a slice per pass, a run of neighbours is made into one batch over several passes (m_filling),
    // shown once the run is made, once the making stops, or as the run comes into sight. Showing a batch takes
    // about as long as the last one took (it waits for the X server): a batch is begun, or filled further, only
    // while that much time is left before the deadline.
    auto show = [this] {
        QElapsedTimer shown;
        shown.start();
        showFilling();
        m_showNs = shown.nsecsElapsed();
    };
    auto inFilling = [this](qsizetype i) {
        return i >= 0 && i < m_segments.size() && m_filling && m_segments[i].widget
               && m_segments[i].widget->parentWidget() == m_filling;
    };
    // Showing a batch is a unit of work of its own, of about the time the last one took: with less time left it
    // waits for a later pass (unless it is all this call would do), rather than running the slice over.
    bool worked = false;
    std::optional<MarkdownMetrics> metrics;
    bool done = true;
    for (qsizetype i : inArea) {
        Segment &segment = m_segments[i];
        const bool begins = !segment.widget && !inFilling(i - 1) && !inFilling(i + 1);
        // (The first segment of an allowance is made whatever the time, so that slices always get on.)
        const bool late = allowance.made > 0 && !hasTimeFor(allowance.deadline, segment.widget ? 0 : m_showNs);
        if (allowance.segments <= 0 || (begins && m_filling && allowance.batches <= 0) || late) {
            done = false;
            break;
        }
        if (begins && m_filling) {
            show();
            --allowance.batches;
            worked = true;
            if (!hasTimeFor(allowance.deadline, m_showNs)) {
                done = false;
                break;
            }
        }
        --allowance.segments;
        ++allowance.made;
        worked = true;
        if (segment.widget) {
            static_cast<CodeBlockView *>(segment.widget)->ensureBuilt();
            continue;
        }
        if (begins) {
            m_filling = newBatch();
            m_filling->setGeometry(rect());
            m_batches.append(m_filling);
        }
        if (!metrics)
            metrics.emplace(*m_doc, theme(), font());
        restore(segment, *metrics, m_filling);
        // A text run is laid out now, within the time allowed, not when its batch shows.
        if (!segment.code)
            segment.widget->heightForWidth(segment.rect.width());
    }
    // Kept hidden while the rest of its run is made in the passes after: not once the run is made in area or
    // nothing more may be made, nor where it is drawn.
    if (m_filling) {
        const QRect filled = segmentsArea(m_filling);
        if (filled.intersects(shownArea())) {
            show();
        } else if (allowance.segments <= 0 || (done && filled.intersects(area))) {
            if (!worked || hasTimeFor(allowance.deadline, m_showNs)) {
                show();
            } else {
                allowance.showLeft = true;
                done = false;
            }
        }
    }
    return done;
}

QRect MarkdownView::shownArea() const
{
    // (The area its ancestors show: visibleRegion() leaves out opaque children, such as the code.)
    QRect shown = isVisible() ? rect() : QRect();
    for (const QWidget *ancestor = parentWidget(); ancestor && !shown.isEmpty(); ancestor = ancestor->parentWidget()) {
        shown &= QRect(mapFrom(ancestor, QPoint()), ancestor->size());
        if (ancestor->isWindow())
            break;
    }
    return shown;
}

QRect MarkdownView::segmentsArea(const QWidget *batch) const
{
    QRect area;
    for (const QObject *child : batch->children())
        area |= static_cast<const QWidget *>(child)->geometry();
    return area.translated(batch->pos());
}

void MarkdownView::showFilling()
{
    QWidget *batch = m_filling;
    m_filling = nullptr;
    if (!batch || batch->children().isEmpty())
        return;
    // Fitted to its segments before it shows (it covered the view while it was filled).
    const QRect area = segmentsArea(batch);
    const QPoint moved = area.topLeft() - batch->pos();
    batch->setGeometry(area);
    for (QObject *child : batch->children())
        static_cast<QWidget *>(child)->move(static_cast<QWidget *>(child)->pos() - moved);
    batch->show();
}

int MarkdownView::segmentsIn(const QRect &area) const
{
    if (!m_doc || m_fallback || area.isEmpty())
        return 0;
    return int(std::count_if(m_segments.cbegin(), m_segments.cend(),
                             [&](const Segment &segment) { return segmentRect(segment).intersects(area); }));
}

void MarkdownView::scheduleLetGo()
{
    // Destroying the widgets is the larger part of giving layouts up: it is done in a slice of that work,
    // not in the loop's next turn after it, where the views of all the segments given up in a pass took
    // their turns one after another, outside any budget.
    SliceScheduler &scheduler = SliceScheduler::instance();
    if (!scheduler.isScheduled(&m_letGo)) {
        scheduler.schedule(&m_letGo, SliceScheduler::Release, [this](QDeadlineTimer) {
            letGoReleased();
            return true;
        });
    }
}

void MarkdownView::letGoReleased()
{
    // Assistive technologies read the segments off screen too.
    if (QAccessible::isActive())
        return;
    // A segment on screen stays (it would be drawn again at once): with more segments on screen than
    // layouts kept, they would take turns forever.
    const QRect onScreen = shownArea();
    // So does one whose link has the keyboard.
    const QWidget *focus = QApplication::focusWidget();
    for (Segment &segment : m_segments) {
        if (!segment.widget || ResidentLayouts::shared().holds(segment.widget) || segmentRect(segment).intersects(onScreen)
            || (focus && segment.widget->isAncestorOf(focus)))
            continue;
        if (segment.code) {
            const auto *view = static_cast<const CodeBlockView *>(segment.widget);
            if (view->isBuilt())
                continue;
            segment.rect = segmentRect(segment);
            segment.rect.setHeight(view->sizeHint().height());
        } else {
            const auto *text = static_cast<const MarkdownTextSegment *>(segment.widget);
            if (text->isBuilt())
                continue;
            segment.rect = segmentRect(segment);
            segment.heights = text->heights();
            // It answers the width it lies at from its record whatever widths it was asked since, so that
            // measuring the view again never makes it to be measured.
            if (m_placedWidth > 0 && !segment.heights.find(m_placedWidth))
                segment.heights.store(m_placedWidth, segment.rect.height());
        }
        delete std::exchange(segment.widget, nullptr);
    }
    removeEmptyBatches();
}

void MarkdownView::apply(const DocumentPtr &doc, const QString &text, bool rebuildAll, QDeadlineTimer sliceEnd)
{
    // The parse replaced is freed once no segment refers to it any more.
    DocumentPtr replaced = doc != m_doc ? std::exchange(m_doc, doc) : nullptr;
    m_renderedContent = text;
    m_previewing = false;
    if (text == m_content)
        m_awaitingParse = false;
    // The preview (or the plain text shown before) goes, with its text and its layout; plain text shown
    // again later is made anew.
    delete std::exchange(m_plain, nullptr);
    SliceScheduler::instance().cancel(this);
    if (rebuildAll)
        clearSegments();
    const MarkdownMetrics metrics(*doc, theme(), font());
    QList<Segment> next = plan(metrics);
    // Segments that replace one already shown are made at once; segments added after the last one
    // shown are made for a slice of time per pass of the event loop, the rest in the passes after.
    const qsizetype planned = next.size();
    qsizetype made = planned;
    // New segments go into a hidden batch per run of neighbours, shown once they are all in place.
    // Showing a widget while the pointer is over the window makes Qt ask the X server where the pointer
    // is; a batch asks once for all its segments instead of once for each.
    QList<QWidget *> newBatches;
    qsizetype lastMade = -2;
    // Batches holding a segment that replaced one shown are shown in this pass whatever the time, lest a block
    // on screen vanish for a pass.
    QList<QWidget *> replacing;
    auto parentForNew = [&](qsizetype i) {
        if (lastMade != i - 1)
            newBatches.append(newBatch());
        lastMade = i;
        if (i < m_segments.size() && !replacing.contains(newBatches.last()))
            replacing.append(newBatches.last());
        return newBatches.last();
    };
    // The work comes in units: a segment made or replaced, a text run laid out at this view's width with it, so
    // that placing the segments afterwards lays nothing out. After the first unit no new segment is begun once
    // sliceEnd has passed.
    bool unitDone = false;
    auto laidOut = [&](const Segment &segment) {
        if (!segment.code && width() > 0)
            segment.widget->heightForWidth(width());
        unitDone = true;
    };
    for (qsizetype i = 0; i < next.size(); ++i) {
        Segment &segment = next[i];
        Segment *old = i < m_segments.size() ? &m_segments[i] : nullptr;
        if (old && old->code == segment.code && old->fingerprint == segment.fingerprint) {
            segment.widget = std::exchange(old->widget, nullptr);
            segment.rect = old->rect; // a segment let go stays a record
            segment.heights = old->heights;
            if (!segment.code && segment.widget)
                static_cast<MarkdownTextSegment *>(segment.widget)->adopt(doc, segment.first, segment.last);
        } else if (old && old->widget && old->code && segment.code) {
            const Doc::Block &block = doc->blocks[segment.first];
            auto *view = static_cast<CodeBlockView *>(std::exchange(old->widget, nullptr));
            view->setCode(block.language, block.code, m_dark);
            segment.widget = view;
            unitDone = true;
        } else if (old && old->widget && !old->code && !segment.code) {
            // Mostly the last run of text, growing as the answer streams in.
            auto *text = static_cast<MarkdownTextSegment *>(std::exchange(old->widget, nullptr));
            text->rebuild(segment.first, segment.last, doc, metrics);
            segment.widget = text;
            laidOut(segment);
        } else if (old || !unitDone || !sliceEnd.hasExpired()) {
            segment.widget = createSegment(segment, metrics, parentForNew(i));
            segment.widget->show(); // within its hidden batch: shown with it
            laidOut(segment);
        } else {
            made = i;
            break;
        }
    }
    next.resize(made);
    clearSegments();
    releaseOffThread(std::move(replaced));
    m_batches.append(newBatches);
    m_heights.clear();
    m_segments = next;
    setFallback(std::nullopt);
    relayout(); // places the segments before they show, so none is laid out at a passing width
    // Showing a batch waits for the X server (Qt asks it where the pointer is), about as long as it took the
    // last time: unless that much of the slice is left, the batches wait for the next pass, where showing them
    // is a unit of its own.
    for (QWidget *batch : std::as_const(newBatches)) {
        if (replacing.contains(batch))
            batch->show();
        else
            m_unshownBatches.append(batch);
    }
    if (hasTimeFor(sliceEnd, m_showNs))
        showNewBatches();
    update();
    if (made < planned || !m_unshownBatches.isEmpty()) {
        // Drawn, and rendered(), once the last segment is made and shown. Segments come before marks of find
        // and colours of code: without them part of the answer is blank.
        SliceScheduler::instance().schedule(this, SliceScheduler::Segments, [this](QDeadlineTimer deadline) {
            if (!m_doc || m_fallback)
                return true;
            // The batches left hidden are shown first; a slice they took whole goes on in the next pass.
            if (showNewBatches() && deadline.hasExpired())
                return false;
            apply(m_doc, m_renderedContent, false, deadline); // schedules what is left again
            return true;
        });
        return;
    }
    Q_EMIT rendered();
}

bool MarkdownView::showNewBatches()
{
    QElapsedTimer showing;
    showing.start();
    bool shown = false;
    for (const QPointer<QWidget> &batch : std::exchange(m_unshownBatches, {})) {
        if (batch && !batch->children().isEmpty()) {
            batch->show();
            shown = true;
        }
    }
    if (shown)
        m_showNs = showing.nsecsElapsed();
    return shown;
}

void MarkdownView::clearSegments()
{
    SliceScheduler::instance().cancel(this);
    for (Segment &segment : m_segments)
        delete segment.widget;
    m_segments.clear();
    removeEmptyBatches();
    // Segments made ahead that a new parse keeps are shown with it.
    showFilling();
}

void MarkdownView::removeEmptyBatches()
{
    // Batches whose segments have all been replaced or let go go with them.
    m_batches.removeIf([](QWidget *batch) {
        if (!batch->children().isEmpty())
            return false;
        delete batch;
        return true;
    });
}

QRect MarkdownView::segmentRect(const Segment &segment) const
{
    if (!segment.widget)
        return segment.rect;
    const QWidget *batch = segment.widget->parentWidget();
    return segment.widget->geometry().translated(batch == this ? QPoint() : batch->pos());
}

QString MarkdownView::shownText() const
{
    if (m_fallback)
        return m_plain ? m_plain->text() : QString();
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
            const MarkdownTextSegment run(segment.first, segment.last, m_doc, MarkdownMetrics(*m_doc, theme(), font()));
            parts.append(run.shownText());
        }
    }
    return parts.join(QLatin1Char('\n')).remove(QChar::ObjectReplacementCharacter);
}

bool MarkdownView::shed(QDeadlineTimer deadline)
{
    m_watcher.disconnect(this);
    m_resultDue = false;
    m_budget.stop();
    SliceScheduler::instance().cancel(this);
    while (!m_segments.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        delete m_segments.takeLast().widget;
    }
    clearSegments();
    if (m_plain) {
        if (deadline.hasExpired())
            return false;
        delete std::exchange(m_plain, nullptr);
    }
    releaseOffThread(std::exchange(m_doc, nullptr));
    return true;
}

QList<QWidget *> MarkdownView::segmentWidgets()
{
    std::optional<MarkdownMetrics> metrics;
    QList<QWidget *> widgets;
    for (Segment &segment : m_segments) {
        if (!segment.widget) {
            if (!metrics)
                metrics.emplace(*m_doc, theme(), font());
            restore(segment, *metrics);
        }
        widgets.append(segment.widget);
    }
    return widgets;
}

int MarkdownView::builtSegmentCount() const
{
    return int(std::count_if(m_segments.cbegin(), m_segments.cend(), [](const Segment &s) { return s.widget != nullptr; }));
}

int MarkdownView::layoutHeight(int width, bool place)
{
    if (!place)
        return m_heights.value(width, [this](int w) { return measure(w, false); });
    const int height = measure(width, true);
    m_heights.store(width, height);
    return height;
}

int MarkdownView::measure(int width, bool place)
{
    if ((m_fallback || m_previewing) && m_plain) {
        const int h = m_plain->heightForWidth(width);
        if (place)
            m_plain->setGeometry(0, 0, width, h);
        return h;
    }
    if (!m_doc)
        return 0;
    return measureFrom(0, width, place);
}

int MarkdownView::measureFrom(qsizetype from, int width, bool place)
{
    const MarkdownMetrics metrics(*m_doc, theme(), font());
    qreal y = from > 0 ? m_tops[from] : 0;
    QList<QRect> rects;
    QList<qreal> tops;
    if (place) {
        rects.reserve(m_segments.size());
        tops.reserve(m_segments.size());
        for (qsizetype i = 0; i < from; ++i) {
            rects.append(m_segments[i].rect);
            tops.append(m_tops[i]);
        }
    }
    for (qsizetype i = from; i < m_segments.size(); ++i) {
        Segment &segment = m_segments[i];
        if (place)
            tops.append(y);
        y += segment.gapBefore;
        const int x = segment.code ? int(std::round(metrics.indent(m_doc->blocks[segment.first].path))) : 0;
        // A segment let go answers from its record (code does not wrap); at a width it has no height for,
        // it is made again.
        std::optional<int> known;
        if (!segment.widget)
            known = segment.code ? std::optional<int>(segment.rect.height()) : segment.heights.find(width);
        if (!segment.widget && !known)
            restore(segment, metrics);
        const int h = known ? *known
                            : segment.code ? segment.widget->sizeHint().height() : segment.widget->heightForWidth(width);
        if (place)
            rects.append(QRect(x, int(std::round(y)), std::max(width - x, 0), h));
        y += h;
    }
    if (place) {
        placeSegments(rects);
        m_tops = tops;
    }
    return int(std::ceil(y + metrics.trailingGap()));
}

void MarkdownView::placeSegments(const QList<QRect> &rects)
{
    // A batch covers its segments and nothing else: where batches overlap, the newer one is on top, and
    // a segment inside an older batch's area is always one that replaced it, in a newer batch. A batch's
    // segments are neighbours, so the batch of the segment before is nearly always the one looked for.
    // Only what moved is placed again: a long answer has hundreds of segments, and placing a widget where
    // it already is still costs Qt a walk of its parent's opaque children.
    QVarLengthArray<std::pair<QWidget *, QRect>, 16> batchRects;
    auto areaOf = [&batchRects](QWidget *batch) -> QRect & {
        for (qsizetype i = batchRects.size() - 1; i >= 0; --i) {
            if (batchRects[i].first == batch)
                return batchRects[i].second;
        }
        batchRects.append({batch, QRect()});
        return batchRects.back().second;
    };
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        QWidget *widget = m_segments[i].widget;
        if (!widget)
            continue;
        QWidget *batch = widget->parentWidget();
        if (batch != this)
            areaOf(batch) |= rects[i];
    }
    // (A widget never placed is placed even where it already is, lest showing it fit it to its size hint.)
    auto place = [](QWidget *widget, const QRect &rect) {
        if (widget->geometry() != rect || !widget->testAttribute(Qt::WA_Resized))
            widget->setGeometry(rect);
    };
    for (const auto &[batch, rect] : std::as_const(batchRects))
        place(batch, rect);
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        m_segments[i].rect = rects[i];
        QWidget *widget = m_segments[i].widget;
        if (!widget)
            continue;
        QWidget *batch = widget->parentWidget();
        place(widget, batch == this ? rects[i] : rects[i].translated(-batch->pos()));
    }
}

void MarkdownView::relayout()
{
    m_placedWidth = width();
    const int height = layoutHeight(width(), true);
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

void MarkdownView::resettle()
{
    const bool placed = m_doc && !m_fallback && !m_previewing && width() == m_placedWidth
                        && m_tops.size() == m_segments.size();
    if (!placed) {
        m_heights.clear();
        return relayout();
    }
    // Most requests come from a segment or batch shown, which changes no size. A segment let go keeps the
    // height it was placed with; only made ones can have changed.
    qsizetype first = -1;
    for (qsizetype i = 0; i < m_segments.size() && first < 0; ++i) {
        const Segment &segment = m_segments[i];
        if (!segment.widget)
            continue;
        const int height = segment.code ? segment.widget->sizeHint().height() : segment.widget->heightForWidth(width());
        if (height != segment.rect.height())
            first = i;
    }
    if (first < 0)
        return;
    m_heights.clear();
    const int height = measureFrom(first, width(), true);
    m_heights.store(width(), height);
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

int MarkdownView::heightForWidth(int width) const
{
    return const_cast<MarkdownView *>(this)->layoutHeight(width, false);
}

QSize MarkdownView::sizeHint() const
{
    return {std::max(width(), 200), heightForWidth(std::max(width(), 200))};
}

QSize MarkdownView::minimumSizeHint() const
{
    return {0, 0};
}

void MarkdownView::resizeEvent(QResizeEvent *)
{
    // Where the segments go depends on the width alone: a view that only grew or shrank to the height it
    // asked for (its text grew) is placed already.
    if (width() != m_placedWidth)
        relayout();
}

bool MarkdownView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched->parent() == this)
        resettle(); // a segment in a batch changed its size, or was shown
    return QWidget::eventFilter(watched, event);
}

bool MarkdownView::event(QEvent *event)
{
    if (event->type() == parseResultEvent) {
        if (std::exchange(m_resultDue, false))
            parseFinished();
        return true;
    }
    // A segment or the plain text changed its size, or a segment or batch was shown.
    if (event->type() == QEvent::LayoutRequest)
        resettle();
    return QWidget::event(event);
}

void MarkdownView::showEvent(QShowEvent *event)
{
    showFilling(); // shown with this view, at no cost of its own
    // Segments that changed while this view was hidden could not say so.
    resettle();
    QWidget::showEvent(event);
}

void MarkdownView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::FontChange)
        return;
    const bool dark = Appearance::isDark(palette());
    m_heights.clear();
    if ((dark != m_dark || event->type() == QEvent::FontChange) && m_doc && !m_fallback) {
        m_dark = dark;
        apply(m_doc, m_renderedContent, true);
    } else if (dark != m_dark) {
        m_dark = dark;
        if (m_fallback)
            showPlain(*m_fallback);
    }
}

void MarkdownView::paintEvent(QPaintEvent *event)
{
    if (!m_doc || m_fallback)
        return;
    // Segments let go are made again, and code blocks that gave their parts up get them back, before they
    // are drawn (children are drawn after their parent). The list showing the view has made them in the pass
    // that brought them into sight (prepare()); this is for what it could not foresee.
    // What is painted: the rows of the area asked for, the whole width (list markers lie left of blocks).
    const QRect clip(0, event->rect().top(), width(), event->rect().height());
    if (m_filling && segmentsArea(m_filling).intersects(clip))
        QTimer::singleShot(0, this, &MarkdownView::showFilling); // segments made ahead came into sight unforeseen
    const MarkdownMetrics metrics(*m_doc, theme(), font());
    for (Segment &segment : m_segments) {
        if (!segmentRect(segment).intersects(clip))
            continue;
        if (!segment.widget)
            restore(segment, metrics);
        else if (segment.code)
            static_cast<CodeBlockView *>(segment.widget)->ensureBuilt();
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintQuotes(p, metrics, clip);
    paintCodeMarkers(p, metrics, clip);
}

void MarkdownView::paintQuotes(QPainter &p, const MarkdownMetrics &metrics, const QRect &clip) const
{
    // Finding a quote's area asks each text run where its blocks are: only runs inside a quote and in the
    // area painted are asked. A run outside it counts with its whole height, which moves a quote's edges
    // only outside the area painted.
    auto quoted = [this](const QList<int> &path) {
        return std::any_of(path.begin(), path.end(), [this](int id) {
            return m_doc->containers.value(id).kind == Doc::Container::Kind::Quote;
        });
    };
    QMap<int, QRectF> quotes; // container id to its area, outermost (lowest id) first
    auto add = [&](const QList<int> &path, const QRectF &rect) {
        for (int depth = 0; depth < path.size(); ++depth) {
            if (m_doc->containers.value(path[depth]).kind != Doc::Container::Kind::Quote)
                continue;
            QRectF area(metrics.indent(path, depth), rect.top(), 0, rect.height());
            quotes[path[depth]] = quotes.contains(path[depth]) ? (quotes[path[depth]] | area) : area;
        }
    };
    for (const Segment &segment : m_segments) {
        if (segment.code) {
            add(m_doc->blocks[segment.first].path, segmentRect(segment));
            continue;
        }
        const QRect rect = segmentRect(segment);
        const bool painted = rect.top() <= clip.bottom() && rect.bottom() >= clip.top();
        for (int block = segment.first; block <= segment.last; ++block) {
            if (!quoted(m_doc->blocks[block].path))
                continue;
            if (!painted || !segment.widget) {
                add(m_doc->blocks[block].path, rect);
                continue;
            }
            const auto *text = static_cast<const MarkdownTextSegment *>(segment.widget);
            for (const auto &blockRect : text->blockRects())
                add(blockRect.path, blockRect.rect.translated(rect.topLeft()));
            break;
        }
    }
    const MarkdownTheme &t = metrics.theme();
    for (QRectF area : std::as_const(quotes)) {
        area = QRectF(area.left(), area.top() - t.quotePadding, width() - area.left(), area.height() + 2 * t.quotePadding);
        if (!area.intersects(clip))
            continue;
        QPainterPath shape;
        shape.addRoundedRect(area, t.quoteRadius, t.quoteRadius);
        p.fillPath(shape, t.quoteBackground);
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(area.left(), area.top(), t.quoteBarWidth, area.height()), t.quoteBar);
        p.restore();
    }
}

void MarkdownView::paintCodeMarkers(QPainter &p, const MarkdownMetrics &metrics, const QRect &clip) const
{
    for (const Segment &segment : m_segments) {
        const Doc::Block &block = m_doc->blocks[segment.first];
        const QRect rect = segmentRect(segment);
        if (!segment.code || block.markers.isEmpty() || rect.top() > clip.bottom() || rect.bottom() < clip.top())
            continue;
        const qreal baseline = segmentRect(segment).y() + 10 + QFontMetricsF(font()).ascent() / 2;
        for (int item : block.markers) {
            const int depth = int(block.path.indexOf(item));
            const qreal right = metrics.indent(block.path, depth + 1) - metrics.theme().markerGap * metrics.em();
            MarkdownMarkerPainter::draw(p, m_doc->containers[item], right, baseline, font(), metrics.theme());
        }
    }
}
