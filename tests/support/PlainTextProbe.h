#pragma once

#include <QColor>
#include <QPoint>

class PlainTextView;
class QWidget;

// Finds characters and colours on a plain text view as a user points at them.
namespace PlainTextProbe {

// The widget-coordinate centre of the character at position, on its first line; (-1, -1) if none.
QPoint centreOf(PlainTextView &text, qsizetype position);
// The colour drawn at point (widget coordinates).
QColor pixelAt(QWidget &widget, const QPoint &point);
// Lays all of the text out at width.
void layOut(PlainTextView &view, int width);

}
