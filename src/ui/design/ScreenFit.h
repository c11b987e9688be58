#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a window on the screen: where its frame goes to lie wholly within the screen's available area,
// and how large it may be there.
class ScreenFit {
public:
    // The top left for frame that puts it within area, moved in as little as it must along each axis; a
    // frame larger than the area keeps to the area's top or left edge.
    static QPoint topLeftWithin(const QRect &frame, const QRect &area);
    // The largest size the window may take on its screen: the available area less the window manager's
    // frame around it (known once the window manager has framed it; none is counted before). Empty when
    // the window has no screen.
    static QSize room(const QWidget *window);
    // Moves a window that is up back within its screen's available area where its frame reaches past an edge.
    static void keepOnScreen(QWidget *window);
};
