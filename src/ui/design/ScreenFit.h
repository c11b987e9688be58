#pragma once

#include <QPoint>
#include <QRect>

// Keeps a window on the screen: where its frame goes to lie wholly within the screen's available area.
class ScreenFit {
public:
    // The top left for frame that puts it within area, moved in as little as it must along each axis; a
    // frame larger than the area keeps to the area's top or left edge.
    static QPoint topLeftWithin(const QRect &frame, const QRect &area);
};
