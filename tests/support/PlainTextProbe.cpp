/*
 * Locates characters on the view by hit-testing positionAt across its area.
 */
#include "support/PlainTextProbe.h"

#include "ui/text/PlainTextView.h"

namespace PlainTextProbe {

QPoint centreOf(PlainTextView &text, qsizetype position)
{
    for (int x = 0; x < text.width(); ++x) {
        for (int y = 0; y < text.height(); y += 2) {
            // A match needs position at (x, y) and position + 1 three pixels to the right. Columns
            // are scanned left to right and rows every 2 pixels, and the right-hand point is
            // returned.
            if (text.positionAt(QPointF(x, y)) == position && text.positionAt(QPointF(x + 3, y)) == position + 1)
                return {x + 3, y};
        }
    }
    return {-1, -1};
}

QColor pixelAt(QWidget &widget, const QPoint &point)
{
    return widget.grab().toImage().pixelColor(point * widget.devicePixelRatioF());
}

void layOut(PlainTextView &view, int width)
{
    // Keeps calling prepare until it returns true; the function does not return before that.
    while (!view.prepare(width, 1000)) {
    }
}

}
