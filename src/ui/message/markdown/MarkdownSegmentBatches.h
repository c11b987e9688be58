#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QRect>

class QObject;
class QWidget;

// The plain widgets the segments of a rendered message are made in, a batch per run of neighbours made
// together, hidden until its segments are in place. Showing a widget while the pointer is over the window
// makes Qt ask the X server where the pointer is; a batch asks once for all its segments instead of once for
// each. Showing a batch takes about as long as the last one took, so a batch is shown in a slice only while
// that much time is left. A batch covers its segments and nothing else; one whose segments are all gone goes.
class MarkdownSegmentBatches {
public:
    // Batches are children of view; filter hears their children's size changes.
    MarkdownSegmentBatches(QWidget *view, QObject *filter);

    // Whether more than the last batch's showing time is left before deadline.
    bool hasTimeToShow(QDeadlineTimer deadline) const;

    // The batches of one update of the segments: begin(), batchFor() each segment made, in order, end() once
    // the segments they replace are gone, then showMade().
    void begin();
    // The batch of the segment made at index (a new one unless the segment before was made too); replaces:
    // the segment takes the place of one shown.
    QWidget *batchFor(qsizetype index, bool replaces);
    void end();
    // The batches holding a segment that replaced one shown are shown at once, lest a block on screen vanish
    // for a pass; the others only while the slice has time left, else they wait for showUnshown().
    void showMade(QDeadlineTimer sliceEnd);
    // Shows the batches left hidden; true if it showed any.
    bool showUnshown();
    bool hasUnshown() const { return !m_unshown.isEmpty(); }

    // The batch segments made ahead go into over several passes (null when none is being filled).
    QWidget *filling() const { return m_filling; }
    // Starts filling a new batch, covering the view while it is filled.
    QWidget *beginFilling();
    // Shows the batch being filled, fitted to its segments, and fills it no more.
    void showFilling();
    // The same, its time taken as the time a batch takes to show.
    void showFillingTimed();
    // True when segments made ahead wait hidden in area.
    bool fillingIn(const QRect &area) const;
    // Where the segments of batch lie in the view.
    static QRect area(const QWidget *batch);

    // Places the segments' widgets (null for one let go) where rects say, in the view's coordinates, each
    // batch fitted around its own; only what moved is placed again.
    void place(const QList<QWidget *> &widgets, const QList<QRect> &rects);
    // Destroys the batches whose segments have all been replaced or let go.
    void removeEmpty();

private:
    QWidget *newBatch();

    QWidget *m_view;
    QObject *m_filter;
    QList<QWidget *> m_batches; // in the order made
    // Batches of the update under way, and which of them hold a segment that replaced one shown.
    QList<QWidget *> m_made;
    QList<QWidget *> m_replacing;
    qsizetype m_lastMade = -2;
    QList<QPointer<QWidget>> m_unshown; // made and not shown yet (the slice ended first)
    QPointer<QWidget> m_filling;
    qint64 m_showNs = 0; // how long showing the last batch took
};
