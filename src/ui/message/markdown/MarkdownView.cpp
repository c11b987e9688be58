#include "ui/message/markdown/MarkdownView.h"

#include "engine/OffThreadRelease.h"
#include "engine/SliceScheduler.h"
#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/LinkNotice.h"
#include "ui/message/markdown/MarkdownDecorationPainter.h"
#include "ui/message/markdown/MarkdownLinkPolicy.h"
#include "ui/message/markdown/MarkdownMetrics.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/text/PlainTextView.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

MarkdownView::MarkdownView(MessageRole role, QWidget *parent)
    : QWidget(parent), m_role(role), m_dark(Appearance::isDark(palette())), m_store(this)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&m_parse, &MarkdownParseJob::finished, this, &MarkdownView::parsed);
    connect(&m_parse, &MarkdownParseJob::overBudget, this, &MarkdownView::parseOverBudget);
    connect(&m_store, &MarkdownSegmentStore::segmentResized, this, &MarkdownView::resettle);
    connect(&m_store, &MarkdownSegmentStore::linkActivated, this, [this](const QString &url) {
        Q_EMIT linkActivated(url);
        // A link the desktop has no program for says so by the link; one the rule refuses does nothing.
        if (!MarkdownLinkPolicy::open(url) && MarkdownLinkPolicy::isAllowed(url))
            LinkNotice::tell(this);
    });
}

MarkdownView::~MarkdownView()
{
    // A parse still running finishes on its own; its result is dropped. The segments go first, so that
    // the parse they refer to is freed on another thread.
    m_parse.abandon();
    clearSegments();
    m_store.clear();
}

void MarkdownView::scheduleApply(DocumentPtr parsedDoc, const QString &text, bool rebuildAll)
{
    dropPendingApply();
    m_pendingDoc = std::move(parsedDoc);
    m_pendingContent = text;
    m_pendingRebuild = rebuildAll;
    // Segments come before marks of find and colours of code: without them part of the answer is blank.
    SliceScheduler::instance().schedule(this, SliceScheduler::Segments, [this](QDeadlineTimer deadline) {
        apply(std::exchange(m_pendingDoc, nullptr), std::exchange(m_pendingContent, QString()),
              std::exchange(m_pendingRebuild, false), deadline);
        return true; // apply() schedules what it left
    });
}

void MarkdownView::dropPendingApply()
{
    if (m_pendingDoc)
        OffThreadRelease::release(std::exchange(m_pendingDoc, nullptr));
    m_pendingContent.clear();
    m_pendingRebuild = false;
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
    return doc() && m_renderedContent == m_content && !SliceScheduler::instance().isScheduled(this);
}

void MarkdownView::setRole(MessageRole role)
{
    if (role == m_role)
        return;
    m_role = role;
    if (doc() && !m_fallback)
        scheduleApply(doc(), m_renderedContent, true);
}

void MarkdownView::setContent(const QString &content)
{
    setContent(content, MarkdownRenderingGuard::analyze(content));
}

void MarkdownView::setContent(const QString &content, std::optional<MarkdownRenderingFallbackReason> verdict)
{
    if (content == m_content
        && (m_parse.isRunning() || m_fallback || m_renderedContent == content || (m_pendingDoc && m_pendingContent == content)))
        return;
    m_content = content;
    m_verdict = verdict;
    if (verdict) {
        m_awaitingParse = false;
        return showPlain(*verdict);
    }
    m_awaitingParse = true;
    if (!doc() && !m_fallback && (m_previewing || content.size() <= previewLimit))
        showPreview();
    // Newer text waits for the parse in flight. Shown plain until then, it is shown plain as it is.
    if (m_fallback)
        showPlain(*m_fallback);
    if (!m_parse.isRunning())
        startParse();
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
    m_parse.start(m_content, doc(), m_renderedContent);
}

void MarkdownView::parsed(const DocumentPtr &parsedDoc)
{
    if (m_parse.text() != m_content) {
        // The text that waited has its turn, unless it was refused: by the guard when it came (it shows
        // plain already), or meanwhile by another view's parse of the same text.
        if (!refusal())
            startParse();
        else if (!m_verdict)
            refuse();
        return;
    }
    if (!parsedDoc)
        return; // over its budget: shown plain already
    if (refusal()) {
        // Refused meanwhile (another view's parse of the same text ran over its budget).
        return refuse();
    }
    if (MarkdownParseJob::tableCells(*parsedDoc) > MarkdownRenderingGuard::maxTableCells) {
        // More cells than the guard's estimate saw (tables in lists, say): refused like a slow parse.
        MarkdownRenderingGuard::recordParseTimeout(m_parse.text());
        return refuse();
    }
    scheduleApply(parsedDoc, m_parse.text(), false);
}

void MarkdownView::parseOverBudget()
{
    MarkdownRenderingGuard::recordParseTimeout(m_parse.text());
    if (m_parse.text() == m_content)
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
    m_store.clear();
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

void MarkdownView::apply(DocumentPtr parsedDoc, const QString &text, bool rebuildAll, QDeadlineTimer sliceEnd)
{
    m_renderedContent = text;
    m_previewing = false;
    if (text == m_content)
        m_awaitingParse = false;
    // The preview (or the plain text shown before) goes, with its text and its layout; plain text shown
    // again later is made anew.
    delete std::exchange(m_plain, nullptr);
    SliceScheduler::instance().cancel(this);
    if (rebuildAll)
        m_store.clearSegments();
    m_store.setTheme(theme());
    const bool whole = m_store.update(parsedDoc, width(), sliceEnd);
    m_heights.clear();
    setFallback(std::nullopt);
    relayout(); // places the segments before they show, so none is laid out at a passing width
    // Code blocks made without their parts get them where they show, now rather than in the paint.
    m_store.ensureBuilt(m_store.shownArea());
    m_store.batches().showMade(sliceEnd);
    update();
    if (!whole || m_store.batches().hasUnshown()) {
        // Drawn, and rendered(), once the last segment is made and shown.
        SliceScheduler::instance().schedule(this, SliceScheduler::Segments,
                                            [this](QDeadlineTimer deadline) { return applyRest(deadline); });
        return;
    }
    Q_EMIT rendered();
}

bool MarkdownView::applyRest(QDeadlineTimer deadline)
{
    if (!doc() || m_fallback)
        return true;
    // The batches left hidden are shown first; a slice they took whole goes on in the next pass.
    if (m_store.batches().showUnshown() && deadline.hasExpired())
        return false;
    apply(doc(), m_renderedContent, false, deadline); // schedules what is left again
    return true;
}

void MarkdownView::clearSegments()
{
    SliceScheduler::instance().cancel(this);
    dropPendingApply();
    m_store.clearSegments();
}

QString MarkdownView::shownText() const
{
    if (m_fallback)
        return m_plain ? m_plain->text() : QString();
    return m_store.shownText();
}

bool MarkdownView::shed(QDeadlineTimer deadline)
{
    m_parse.abandon();
    SliceScheduler::instance().cancel(this);
    dropPendingApply();
    if (!m_store.shed(deadline))
        return false;
    if (m_plain) {
        if (deadline.hasExpired())
            return false;
        delete std::exchange(m_plain, nullptr);
    }
    return true;
}

bool MarkdownView::prepare(const QRect &area, bool bottomFirst, Allowance &allowance)
{
    if (!doc() || m_fallback || !isVisible() || area.isEmpty())
        return true;
    return MarkdownSegmentPreparer(m_store, allowance).prepare(area, bottomFirst);
}

int MarkdownView::segmentsIn(const QRect &area) const
{
    if (!doc() || m_fallback || area.isEmpty())
        return 0;
    return m_store.segmentsIn(area);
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
    if (!doc())
        return 0;
    return measureFrom(0, width, place);
}

int MarkdownView::measureFrom(qsizetype from, int width, bool place)
{
    const MarkdownMetrics metrics = m_store.metrics();
    const QList<MarkdownSegmentStore::Segment> &segments = m_store.segments();
    qreal y = from > 0 ? m_tops[from] : 0;
    QList<QRect> rects;
    QList<qreal> tops;
    if (place) {
        rects.reserve(segments.size());
        tops.reserve(segments.size());
        for (qsizetype i = 0; i < from; ++i) {
            rects.append(segments[i].rect);
            tops.append(m_tops[i]);
        }
    }
    for (qsizetype i = from; i < segments.size(); ++i) {
        if (place)
            tops.append(y);
        y += segments[i].gapBefore;
        const int x = segments[i].code ? int(std::round(metrics.indent(doc()->blocks[segments[i].first].path))) : 0;
        const int h = m_store.heightAt(i, width, metrics);
        if (place)
            rects.append(QRect(x, int(std::round(y)), std::max(width - x, 0), h));
        y += h;
    }
    if (place) {
        m_store.place(rects, width);
        m_tops = tops;
    }
    return int(std::ceil(y + metrics.trailingGap()));
}

void MarkdownView::setLaidOutHeight(int height)
{
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

void MarkdownView::relayout()
{
    m_placedWidth = width();
    setLaidOutHeight(layoutHeight(width(), true));
}

void MarkdownView::resettle()
{
    const bool placed = doc() && !m_fallback && !m_previewing && width() == m_placedWidth
                        && m_tops.size() == m_store.segments().size();
    if (!placed) {
        m_heights.clear();
        return relayout();
    }
    // Most requests come from a segment or batch shown, which changes no size.
    const qsizetype first = m_store.firstResized(width());
    if (first < 0)
        return;
    m_heights.clear();
    const int height = measureFrom(first, width(), true);
    m_heights.store(width(), height);
    setLaidOutHeight(height);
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

bool MarkdownView::event(QEvent *event)
{
    // A segment or the plain text changed its size, or a segment or batch was shown.
    if (event->type() == QEvent::LayoutRequest)
        resettle();
    return QWidget::event(event);
}

void MarkdownView::showEvent(QShowEvent *event)
{
    m_store.batches().showFilling(); // shown with this view, at no cost of its own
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
    if ((dark != m_dark || event->type() == QEvent::FontChange) && doc() && !m_fallback) {
        m_dark = dark;
        scheduleApply(doc(), m_renderedContent, true);
    } else if (dark != m_dark) {
        m_dark = dark;
        if (m_fallback)
            showPlain(*m_fallback);
    }
}

void MarkdownView::paintEvent(QPaintEvent *event)
{
    if (!doc() || m_fallback)
        return;
    // What is painted: the rows of the area asked for, the whole width (list markers lie left of blocks).
    const QRect clip(0, event->rect().top(), width(), event->rect().height());
    // Segments let go are made again, and code blocks that gave their parts up get them back, before they
    // are drawn (children are drawn after their parent). The list showing the view has made them in the pass
    // that brought them into sight (prepare()); this is for what it could not foresee.
    if (m_store.batches().fillingIn(clip)) {
        // Segments made ahead came into sight unforeseen.
        QTimer::singleShot(0, this, [this] { m_store.batches().showFilling(); });
    }
    m_store.ensureBuilt(clip);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    MarkdownDecorationPainter(m_store, m_store.metrics(), width()).paint(p, clip);
}
