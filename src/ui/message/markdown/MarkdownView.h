#pragma once

#include "engine/MessageRole.h"
#include "ui/design/HeightForWidthCache.h"
#include "ui/message/markdown/MarkdownDocument.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"
#include "ui/message/markdown/MarkdownTheme.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class MarkdownMetrics;
class PlainTextView;

// One message text rendered as Markdown. Every text is parsed on a worker thread (one parse in
// flight; newer text waits and coalesces); only the blocks that changed are laid out again. Each
// fenced code block is its own widget. Until the first parse lands, a short text is drawn as plain
// text in the body font. Text the guard refuses, or whose parse runs over its budget, is shown plain
// and selectable, with fallbackReason() set. The guard's verdict comes with the text: the owner asks
// the guard once per text and passes the answer on. Heights are remembered per width until something
// inside changes, so a layout pass over an unchanged view costs nothing. A segment that gave its layout up
// (ResidentLayouts: drawn long ago) is let go whole: the view keeps a record of where it lies and its
// heights, and makes its widget again when it is drawn, measured at a width it has no height for, or read.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultParseBudgetMs = 250;
    // How long one parse may run, from when it has its turn, before the text is shown plain;
    // process-wide.
    static int parseBudgetMs();
    static void setParseBudgetMs(int milliseconds);
    static constexpr int maxBlocksPerSegment = 8;
    // How long applying a parse may spend making the segments of newly added blocks; what is left is
    // made in SliceScheduler's passes after, so a long text arriving at once never freezes the window.
    static constexpr int applySliceMs = 2;
    // A first text up to this many characters is drawn as plain text until its parse lands, so that
    // its row has about its height from the start.
    static constexpr int previewLimit = 4096;

    explicit MarkdownView(MessageRole role = MessageRole::Assistant, QWidget *parent = nullptr);
    ~MarkdownView() override;

    // Shows content, which the guard judged as verdict (nothing: it may be rendered).
    void setContent(const QString &content, std::optional<MarkdownRenderingFallbackReason> verdict);
    // For a view on its own: asks the guard itself.
    void setContent(const QString &content);
    QString content() const { return m_content; }
    void setRole(MessageRole role);
    MessageRole role() const { return m_role; }
    // Kept for the message row; rendered Markdown is not selectable, code blocks always are.
    void setAllowTextSelection(bool allow) { m_allowTextSelection = allow; }
    bool allowTextSelection() const { return m_allowTextSelection; }

    std::optional<MarkdownRenderingFallbackReason> fallbackReason() const { return m_fallback; }
    // True once the current content is drawn, as Markdown or as plain text.
    bool isUpToDate() const;
    // The text as drawn, without its formatting: the rendered text runs, tables a cell per line, and the
    // code blocks' code; the plain text when it shows plain; empty before the first text is drawn.
    QString shownText() const;
    // True while the first text is drawn plain, waiting for its parse.
    bool isPreviewing() const { return m_previewing; }
    // The widgets drawing the rendered text, in order: text runs and code blocks (made again where let go).
    QList<QWidget *> segmentWidgets();
    // How many segments have a widget now (the others are kept as records).
    int builtSegmentCount() const;
    // The plain text shown (a fallback, or a preview until the parse lands); null once Markdown is drawn.
    PlainTextView *plainTextView() const { return m_plain; }

    // For a view that is going (its message was removed): stops its work and destroys its segments, the
    // last first, until the deadline; true once none is left. Freeing a long answer at once would hold up
    // the window for as long as it took.
    bool shed(QDeadlineTimer deadline);
    // What prepare() may still do, lowered as it goes: make segments until the deadline (the time their batches
    // take to show counted in; the first is made whatever the time), at most segments of them, in at most
    // batches runs of neighbours. made counts those made; showLeft is set when a batch made waits to be shown
    // in a later pass, for want of time.
    struct Allowance {
        QDeadlineTimer deadline;
        int segments = 0;
        int batches = 0;
        int made = 0;
        bool showLeft = false;
    };
    // Makes the segments let go that lie in area (in this view's coordinates) again, and gives the code blocks
    // there back the parts they gave up, from the bottom of area up or from its top down, until the allowance
    // runs out; true once nothing in area is left to make. The list showing the view calls it as the view
    // comes into sight, so that what is drawn next was made in an earlier pass, not in the pass that draws it.
    bool prepare(const QRect &area, bool bottomFirst, Allowance &allowance);
    // How many segments lie in area (in this view's coordinates), made or let go.
    int segmentsIn(const QRect &area) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void fallbackReasonChanged();
    // The current content, allowed when it was given, is refused after all: its parse ran over its budget
    // or made too many table cells (here, or in another view showing the same text).
    void refused(MarkdownRenderingFallbackReason reason);
    // The current content has been drawn.
    void rendered();
    // A link was clicked; it opens only when MarkdownLinkPolicy allows it.
    void linkActivated(const QString &url);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Segment {
        bool code = false;
        int first = 0;
        int last = 0;
        size_t fingerprint = 0;
        qreal gapBefore = 0;
        QWidget *widget = nullptr; // null while let go
        // Kept for a segment let go: where it lay in this view, and a text run's heights per width.
        QRect rect;
        HeightForWidthCache heights;
    };
    using DocumentPtr = std::shared_ptr<const MarkdownDocument>;

    const MarkdownTheme &theme() const;
    // The verdict given with the content, or a refusal learned since (a parse of the same text ran over
    // its budget meanwhile).
    std::optional<MarkdownRenderingFallbackReason> refusal() const;
    void refuse();
    void startParse();
    // The parse in flight ended: its budget stops, and its result is taken after the paint already due.
    void parseEnded();
    void parseFinished();
    void budgetExpired();
    // Draws the document parsed from text; segments that replace one shown are made at once, segments added
    // after the last one shown until sliceEnd (one at least), each laid out as it is made, and the rest, with
    // the batches not shown by then, in the passes after (SliceScheduler).
    void apply(const DocumentPtr &doc, const QString &text, bool rebuildAll,
               QDeadlineTimer sliceEnd = QDeadlineTimer(applySliceMs, Qt::PreciseTimer));
    // Shows the batches apply() made and left hidden; true if it showed any.
    bool showNewBatches();
    QList<Segment> plan(const MarkdownMetrics &metrics) const;
    QWidget *createSegment(const Segment &segment, const MarkdownMetrics &metrics, QWidget *parent);
    // Makes the widget of a segment let go again, at its place in parent (a batch covering this view) or,
    // by default, straight in this view.
    QWidget *restore(Segment &segment, const MarkdownMetrics &metrics, QWidget *parent = nullptr);
    // A plain widget holding segments made together, hidden until they are in place.
    QWidget *newBatch();
    // Where the segments of batch lie in this view.
    QRect segmentsArea(const QWidget *batch) const;
    // Shows the batch prepare() fills, fitted to its segments, and fills it no more.
    void showFilling();
    // The part of this view its ancestors show (empty while hidden).
    QRect shownArea() const;
    // Lets go of the segments whose layouts were given up, keeping their records: in the next pass of
    // work done in slices.
    void scheduleLetGo();
    void letGoReleased();
    void removeEmptyBatches();
    // Where the segment lies in this view (its batch's place added).
    QRect segmentRect(const Segment &segment) const;
    void placeSegments(const QList<QRect> &rects);
    void clearSegments();
    void showPlain(MarkdownRenderingFallbackReason reason);
    void showPreview();
    PlainTextView *ensurePlainView();
    void setFallback(std::optional<MarkdownRenderingFallbackReason> reason);
    int layoutHeight(int width, bool place);
    int measure(int width, bool place);
    // Measures the segments from index from on at width, those before it lying where they were placed at that
    // width; places them too if place.
    int measureFrom(qsizetype from, int width, bool place);
    void relayout();
    // A segment may have changed its size (or a widget was merely shown): the segments from the first that
    // did on are measured and placed again; the ones before stay, and none let go is made for it.
    void resettle();
    void paintQuotes(QPainter &p, const MarkdownMetrics &metrics, const QRect &clip) const;
    void paintCodeMarkers(QPainter &p, const MarkdownMetrics &metrics, const QRect &clip) const;

    MessageRole m_role;
    bool m_dark = false;
    bool m_allowTextSelection = false;
    QString m_content;
    std::optional<MarkdownRenderingFallbackReason> m_verdict; // the guard's, given with m_content
    QString m_parsedContent;  // the text whose parse is in flight
    QString m_renderedContent; // the text the segments show
    bool m_parsing = false;
    // The parse in flight ended (within its budget or not) and its result waits to be taken.
    bool m_resultDue = false;
    bool m_parseInTime = false;
    bool m_previewing = false;
    bool m_awaitingParse = false; // the current content waits for its parse
    DocumentPtr m_doc;
    QList<Segment> m_segments;
    // Plain widgets holding the segments made in one pass (each run of neighbours), in the order made.
    QList<QWidget *> m_batches;
    // Batches apply() made and has not shown yet (the slice ended first).
    QList<QPointer<QWidget>> m_unshownBatches;
    // The batch prepare() makes a run of neighbours into over several passes, hidden until it is shown.
    QPointer<QWidget> m_filling;
    qint64 m_showNs = 0; // how long showing this view's last batch (made ahead or new) took
    PlainTextView *m_plain = nullptr;
    std::optional<MarkdownRenderingFallbackReason> m_fallback;
    QFutureWatcher<DocumentPtr> m_watcher;
    QTimer m_budget;
    QObject m_letGo;   // what letting go of segments that gave their layouts up is scheduled under
    std::shared_ptr<std::atomic<qint64>> m_parseStartedAt; // steady ms; -1 while waiting for a thread
    int m_height = 0;
    int m_placedWidth = -1; // the width the segments were last placed at
    // Where each segment's gap before it begins, as placed at m_placedWidth: the segments after one that
    // changed its size are placed again from there, to the same fractions as a measure of them all.
    QList<qreal> m_tops;
    mutable HeightForWidthCache m_heights;
};
