#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// A rounded box with a fill and a one-pixel outline (the outline along the box's inner edge). Its
// corners come from a small image made once per look; its straight edges and inside are plain fills in
// the image's colours, in bands of a few dozen lines. An antialiased rounded outline as tall as a code
// block cost a third of each frame of a long answer, and stretching the image's pieces over the block
// cost more than its code.
class RoundedBox {
public:
    // Only what lies in exposed is drawn, when it is given: a box many screens tall costs what shows of it.
    static void paint(QPainter &painter, const QRect &rect, int cornerRadius, const QColor &fill,
                      const QColor &outline, const QRect &exposed = QRect());
};
