#pragma once

#include "engine/MessageRole.h"
#include "ui/design/HeightForWidthCache.h"
#include "ui/message/markdown/MarkdownParseJob.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"
#include "ui/message/markdown/MarkdownSegmentPreparer.h"
#include "ui/message/markdown/MarkdownSegmentStore.h"
#include "ui/message/markdown/MarkdownTheme.h"

#include <QDeadlineTimer>
#include <QWidget>

#include <optional>

class PlainTextView;

// One message text rendered as Markdown. Every text is parsed on a worker thread (MarkdownParseJob: one
// parse in flight; newer text waits and coalesces); only the segments that changed are made again
// (MarkdownSegmentStore, which also lets go of segments drawn long ago and makes them again). The view
// places the segments, draws what lies around them and answers for its height. Until the first parse
// lands, a short text is drawn as plain text in the body font. Text the guard refuses, or whose parse runs
// over its budget, is shown plain and selectable, with fallbackReason() set. The guard's verdict comes with
// the text: the owner asks the guard once per text and passes the answer on. Heights are remembered per
// width until something inside changes, so a layout pass over an unchanged view costs nothing.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultParseBudgetMs = MarkdownParseJob::defaultBudgetMs;
    // How long one parse may run, from when it has its turn, before the text is shown plain;
    // process-wide.
    static int parseBudgetMs() { return MarkdownParseJob::budgetMs(); }
    // Test seam: a test sets a budget that a loaded machine never runs over, or the real one to test it.
    static void setParseBudgetMs(int milliseconds) { MarkdownParseJob::setBudgetMs(milliseconds); }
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

    std::optional<MarkdownRenderingFallbackReason> fallbackReason() const { return m_fallback; }
    // Test and benchmark seam: true once the current content is drawn, as Markdown or as plain text, which
    // tests and benchmarks wait for.
    bool isUpToDate() const;
    // The text as drawn, without its formatting: the rendered text runs, tables a cell per line, and the
    // code blocks' code; the plain text when it shows plain; empty before the first text is drawn.
    QString shownText() const;
    // Test seam: whether the first text is drawn plain, waiting for its parse.
    bool isPreviewing() const { return m_previewing; }
    // Test seam: the widgets drawing the rendered text, in order: text runs and code blocks (made again where
    // let go), for tests that click, read or look at them.
    QList<QWidget *> segmentWidgets() { return m_store.widgets(); }
    // Test seam: how many segments have a widget now (the others are kept as records), for tests and the
    // benchmarks of letting segments go.
    int builtSegmentCount() const { return m_store.builtCount(); }
    // Test seam: the plain text shown (a fallback, or a preview until the parse lands); null once Markdown is
    // drawn.
    PlainTextView *plainTextView() const { return m_plain; }

    // For a view that is going (its message was removed): stops its work and destroys its segments, the
    // last first, until the deadline; true once none is left. Freeing a long answer at once would hold up
    // the window for as long as it took.
    bool shed(QDeadlineTimer deadline);
    using Allowance = MarkdownSegmentPreparer::Allowance;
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
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using DocumentPtr = MarkdownParseJob::DocumentPtr;

    const MarkdownTheme &theme() const;
    const DocumentPtr &doc() const { return m_store.document(); }
    // The verdict given with the content, or a refusal learned since (a parse of the same text ran over
    // its budget meanwhile).
    std::optional<MarkdownRenderingFallbackReason> refusal() const;
    void refuse();
    void startParse();
    void parsed(const DocumentPtr &doc);
    void parseOverBudget();
    // Draws the document parsed from text (all of its segments made anew if rebuildAll) in SliceScheduler's
    // passes, a slice each, so that a long text arriving at once never freezes the window.
    void scheduleApply(DocumentPtr doc, const QString &text, bool rebuildAll);
    // Drops the document waiting for scheduleApply()'s turn (freed off the GUI thread).
    void dropPendingApply();
    // Draws the document parsed from text; segments that replace one shown are made at once, segments added
    // after the last one shown until sliceEnd (one at least), each laid out as it is made, and the rest, with
    // the batches not shown by then, in the passes after.
    void apply(DocumentPtr doc, const QString &text, bool rebuildAll, QDeadlineTimer sliceEnd);
    // A slice of SliceScheduler's pass for what apply() left: true once it is done.
    bool applyRest(QDeadlineTimer deadline);
    // The part of the view that would be on screen were it as tall as where it lies lets it be (a view sized
    // to its text has no height before its first text is drawn); empty while hidden.
    QRect screenRoom() const;
    // Tells the layout the height held back while a first render was made out of sight.
    void releaseHeight();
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
    void setLaidOutHeight(int height);

    MessageRole m_role;
    bool m_dark = false;
    bool m_allowTextSelection = false;
    QString m_content;
    std::optional<MarkdownRenderingFallbackReason> m_verdict; // the guard's, given with m_content
    QString m_renderedContent; // the text the segments show
    // What scheduleApply() is to draw at its turn.
    DocumentPtr m_pendingDoc;
    QString m_pendingContent;
    bool m_pendingRebuild = false;
    bool m_previewing = false;
    bool m_awaitingParse = false; // the current content waits for its parse
    MarkdownParseJob m_parse;
    MarkdownSegmentStore m_store;
    PlainTextView *m_plain = nullptr;
    std::optional<MarkdownRenderingFallbackReason> m_fallback;
    int m_height = 0;
    bool m_holdHeight = false; // the layout is told the height once the first render is whole
    int m_placedWidth = -1; // the width the segments were last placed at
    // Where each segment's gap before it begins, as placed at m_placedWidth: the segments after one that
    // changed its size are placed again from there, to the same fractions as a measure of them all.
    QList<qreal> m_tops;
    mutable HeightForWidthCache m_heights;
};
