#pragma once

#include "ui/design/HeightForWidthCache.h"
#include "ui/message/markdown/MarkdownDocument.h"
#include "ui/message/markdown/MarkdownSegmentBatches.h"
#include "ui/message/markdown/MarkdownTheme.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class MarkdownMetrics;
class QWidget;

// The parts of one rendered message and what becomes of them. The blocks of a parse are cut into segments
// (a code block or a table alone, other blocks in runs of a few), each a widget in the view: a new parse
// keeps the widget of every segment that did not change and updates or makes the rest, new widgets in
// hidden batches (MarkdownSegmentBatches). A segment that gave its layout up (ResidentLayouts:
// drawn long ago) is let go whole, unless it is on screen, holds the keyboard or a screen reader listens:
// the store keeps a record of where it lies and its heights, and makes its widget again when it is drawn,
// measured at a width it has no height for, or read. GUI thread only.
class MarkdownSegmentStore : public QObject {
    Q_OBJECT
public:
    using DocumentPtr = std::shared_ptr<const MarkdownDocument>;
    static constexpr int maxBlocksPerSegment = 8;

    struct Segment {
        bool code = false;
        int first = 0;
        int last = 0;
        size_t fingerprint = 0;
        qreal gapBefore = 0;
        QWidget *widget = nullptr; // null while let go
        // Kept for a segment let go: where it lay in the view, and a text run's heights per width.
        QRect rect;
        HeightForWidthCache heights;
    };

    // The segments' widgets are children of view.
    explicit MarkdownSegmentStore(QWidget *view);
    ~MarkdownSegmentStore() override;

    // The segments of doc, the blocks cut as described above.
    static QList<Segment> plan(const MarkdownMetrics &metrics);

    // The theme segments are made with from now on.
    void setTheme(const MarkdownTheme &theme) { m_theme = &theme; }
    const DocumentPtr &document() const { return m_doc; }
    const QList<Segment> &segments() const { return m_segments; }
    MarkdownMetrics metrics() const;

    // Takes doc's segments in place of those shown: an unchanged one keeps its widget (or its record), a
    // changed one is updated in place, and the new ones after the last shown are made, each text run laid out
    // at width as it is made, until sliceEnd (one at least) and, whatever the time, until the segments made
    // reach down to cover (a view drawn for the first time makes its first screen whole). False when some were
    // left for later.
    bool update(const DocumentPtr &doc, int width, QDeadlineTimer sliceEnd, int cover = 0);
    // The first segment that the last update() made, changed or took the place of (the segments before it
    // are as they were), or -1 when it changed none.
    qsizetype firstChanged() const { return m_firstChanged; }
    // The batches new widgets are made in; update() leaves its own to showMade().
    MarkdownSegmentBatches &batches() { return m_batches; }
    const MarkdownSegmentBatches &batches() const { return m_batches; }
    // Destroys every segment (to be made anew from the same document).
    void clearSegments();
    // Destroys every segment and the document they came from (freed off the GUI thread).
    void clear();
    // Destroys the segments, the last first, until the deadline; true once none is left.
    bool shed(QDeadlineTimer deadline);

    // Where the segment lies in the view.
    QRect segmentRect(const Segment &segment) const;
    // The height of segment index at width: from its widget, or from its record (code does not wrap); a
    // segment let go that has no height for width is made again.
    int heightAt(qsizetype index, int width, const MarkdownMetrics &metrics);
    // Places the segments where rects say (rects[i] for segment i), at the view's width.
    void place(const QList<QRect> &rects, int width);
    // The first segment with a widget whose height at width is not the one it was placed with, or -1.
    qsizetype firstResized(int width) const;

    // Makes the widget of segment index, let go, again where it lay, in batch (hidden, covering the view).
    QWidget *restoreAt(qsizetype index, const MarkdownMetrics &metrics, QWidget *batch);
    // The part of the view its ancestors show (empty while hidden).
    QRect shownArea() const;
    // Makes the segments let go in area again and gives the code blocks there their parts back.
    void ensureBuilt(const QRect &area);
    int segmentsIn(const QRect &area) const;
    // The widgets in order, made again where let go.
    QList<QWidget *> widgets();
    int builtCount() const;
    // The text as drawn, without its formatting.
    QString shownText() const;

Q_SIGNALS:
    void linkActivated(const QString &url);
    // A segment in a batch changed its size, or was shown.
    void segmentResized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Making;

    // A code block's parts are made with it if partsNow, else once needed where its height is known without
    // them.
    QWidget *createSegment(const Segment &segment, const MarkdownMetrics &metrics, QWidget *parent, bool partsNow = true);
    // Makes the widget of a segment let go again, at its place in parent (a batch covering the view) or, by
    // default, straight in the view.
    QWidget *restore(Segment &segment, const MarkdownMetrics &metrics, QWidget *parent = nullptr);
    // Takes the widget of old (the segment at the same place before) over for segment where it can; false
    // when segment needs a widget of its own.
    bool takeOver(Segment &segment, Segment &old, const MarkdownMetrics &metrics, Making &making);
    // Lets go of the segments whose layouts were given up, keeping their records: in the next pass of work
    // done in slices.
    void scheduleLetGo();
    void letGoReleased();
    bool keepsWidget(const Segment &segment, const QRect &onScreen, const QWidget *focus) const;

    QWidget *m_view;
    const MarkdownTheme *m_theme = nullptr;
    DocumentPtr m_doc;
    QList<Segment> m_segments;
    MarkdownSegmentBatches m_batches;
    int m_placedWidth = -1; // the width the segments were last placed at
    qsizetype m_firstChanged = -1;
};
