#pragma once

#include "ui/message/markdown/MarkdownMetrics.h"

#include <QDeadlineTimer>
#include <QRect>

#include <optional>

class MarkdownSegmentStore;

// Makes the segments of a rendered message that were let go again ahead of their drawing, and gives the code
// blocks among them back the parts they gave up: the list showing the message asks for the area a scroll
// brings into sight next, a slice of SliceScheduler's pass at a time, so that what is drawn next was made in
// an earlier pass. Neighbours are made into one hidden batch (MarkdownSegmentBatches), over several passes if
// need be, shown once the run is made, once the making stops, or as the run comes into sight.
class MarkdownSegmentPreparer {
public:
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

    MarkdownSegmentPreparer(MarkdownSegmentStore &store, Allowance &allowance);

    // Makes what waits in area (the view's coordinates), from its bottom up or from its top down, until the
    // allowance runs out; true once nothing in area is left to make.
    bool prepare(const QRect &area, bool bottomFirst);

private:
    // Whether the segment at index lies in the batch being filled.
    bool inFilling(qsizetype index) const;
    // Makes the segment at index; false when the allowance does not reach to it.
    bool make(qsizetype index, bool &worked);
    // After the making: shows the batch filled when its run is done or in sight; returns done, or false when
    // the showing waits for a later pass.
    bool settleFilling(const QRect &area, bool worked, bool done);

    MarkdownSegmentStore &m_store;
    Allowance &m_allowance;
    std::optional<MarkdownMetrics> m_metrics; // made with the first segment made
};
