#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// A rounded box with a fill and a one-pixel outline, drawn from a small image of its corners and edges
// made once per look and stretched over the box. An antialiased rounded outline as large as a code block
// or the editor box is a pass over every pixel of it, and its first drawing starts the raster engine's
// helper threads; the image costs a copy. Boxes too small for the image are drawn directly.
class RoundedBox {
public:
    static void paint(QPainter &painter, const QRect &rect, int cornerRadius, const QColor &fill,
                      const QColor &outline);
};
