/*
 * Draws the marker of one list item so that it ends at a given x and sits around the font's
 * x-height. A bullet is a hollow circle, an ordered item is its number followed by a period, and a
 * task is a rounded box that is filled and checked when done. The painter state is saved and
 * restored around the drawing, so the caller keeps its own pen, brush and font.
 */
#include "ui/message/MarkdownMarkerPainter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using Doc = MarkdownDocument;

void MarkdownMarkerPainter::draw(QPainter &p, const Doc::Container &item, qreal right, qreal baseline,
                                 const QFont &font, const MarkdownTheme &theme)
{
    const QFontMetricsF metrics(font);
    // Marker sizes scale from the font's pixel size and are rounded to whole pixels: at 16 px a
    // bullet is round(6.08) = 6 px wide and a task box is round(13.6) = 14 px wide.
    const qreal em = QFontInfo(font).pixelSize();
    // The middle of the x-height above the baseline, so markers centre on lowercase letters rather
    // than on the full line.
    const qreal middle = baseline - metrics.xHeight() / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    switch (item.marker) {
    case Doc::ListMarker::Bullet: {
        const qreal d = std::round(em * 0.38);
        p.setPen(QPen(theme.text, 1));
        p.setBrush(Qt::NoBrush);
        // The rect ends half a pixel short of right, so the 1-pixel outline, which straddles the
        // rect's edge, ends exactly at right.
        p.drawEllipse(QRectF(right - d - 0.5, middle - d / 2, d, d));
        break;
    }
    case Doc::ListMarker::Ordered: {
        const QString label = QString::number(item.number) + u'.';
        p.setPen(theme.text);
        // Subtracting the label's advance right-aligns it, so "9." and "12." both end at right.
        p.drawText(QPointF(right - metrics.horizontalAdvance(label), baseline), label);
        break;
    }
    case Doc::ListMarker::TaskOpen:
    case Doc::ListMarker::TaskDone: {
        const qreal s = std::round(em * 0.85);
        const QRectF box(right - s, middle - s / 2, s, s);
        const bool done = item.marker == Doc::ListMarker::TaskDone;
        p.setPen(done ? Qt::NoPen : QPen(theme.taskMarker, 1.2));
        p.setBrush(done ? QBrush(theme.taskMarker) : QBrush(Qt::NoBrush));
        // The 0.6 inset keeps the 1.2-wide outline of an open box inside box, and the corner
        // radius is 20% of the side.
        p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), s * 0.2, s * 0.2);
        if (done) {
            QPainterPath check;
            check.moveTo(box.left() + s * 0.24, box.top() + s * 0.52);
            check.lineTo(box.left() + s * 0.43, box.top() + s * 0.7);
            check.lineTo(box.left() + s * 0.76, box.top() + s * 0.3);
            // The check contrasts with the filled box: black in the dark appearance, white in the
            // light one.
            p.setPen(QPen(theme.dark ? Qt::black : Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
        }
        break;
    }
    }
    p.restore();
}
