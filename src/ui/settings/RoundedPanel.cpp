/*
 * Paints a widget as a rounded rectangle, the fill first and then an optional outline; each setter
 * stores its colour and schedules a repaint.
 */
#include "ui/settings/RoundedPanel.h"

#include "ui/design/MaterialShape.h"

#include <QPainter>

RoundedPanel::RoundedPanel(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void RoundedPanel::setFill(const DesignColor &fill)
{
    m_fill = fill;
    update();
}

void RoundedPanel::setStroke(const DesignColor &stroke, qreal width)
{
    m_stroke = stroke;
    m_strokeWidth = width;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the stroke keeps the centred pen inside the widget: a 2 px stroke on a
    // 100×20 panel paints the box from 1,1 to 99,19.
    const qreal inset = m_strokeWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = MaterialShape::roundedRectangle(m_radius).path(box);
    painter.fillPath(path, m_fill.resolve());
    // A width of zero, the default, skips the outline.
    if (m_strokeWidth > 0) {
        QPen pen(m_stroke.resolve(), m_strokeWidth);
        pen.setMiterLimit(10);
        painter.strokePath(path, pen);
    }
}
