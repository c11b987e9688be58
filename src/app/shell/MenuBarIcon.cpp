/*
 * Draws a blue speech bubble with three white dots into a transparent pixmap, and bundles six
 * sizes of it into one QIcon so the tray can pick a drawn size instead of scaling one bitmap.
 */
#include "app/shell/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap bubble(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All geometry sits on a 16-unit grid scaled to the pixmap. At size 32 a unit is 2 px, so the
    // body spans x 2 to 30.
    const qreal unit = size / 16.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(1 * unit, 2 * unit, 14 * unit, 9.5 * unit), 3 * unit, 3 * unit);
    QPainterPath tail;
    tail.moveTo(4 * unit, 10.5 * unit);
    tail.lineTo(3.5 * unit, 14.5 * unit);
    tail.lineTo(8 * unit, 11 * unit);
    tail.closeSubpath();
    path = path.united(tail);
    painter.fillPath(path, QColor(0x3b, 0x82, 0xf6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The dots sit at x 4.5, 8 and 11.5 units and y 6.75, which is the centre of the body.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF((4.5 + 3.5 * i) * unit, 6.75 * unit), 1.1 * unit, 1.1 * unit);
    return pixmap;
}

}

QIcon MenuBarIcon::icon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(bubble(size));
    return icon;
}
