#include "ui/design/RoundedBox.h"

#include "ui/design/MaterialShape.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// The fill under the whole box, the outline along its inner edge.
void draw(QPainter &painter, const QRectF &rect, int cornerRadius, const QColor &fill, const QColor &outline)
{
    const MaterialShape shape = MaterialShape::roundedRectangle(cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape.path(rect), fill);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.path(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
}

}

void RoundedBox::paint(QPainter &painter, const QRect &rect, int cornerRadius, const QColor &fill,
                       const QColor &outline)
{
    const int corner = cornerRadius + 2;
    const int side = 2 * corner + 1;
    if (rect.width() < side || rect.height() < side) {
        painter.save();
        draw(painter, QRectF(rect), cornerRadius, fill, outline);
        painter.restore();
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("kivo-rounded-box-%1-%2-%3-%4")
                            .arg(cornerRadius)
                            .arg(fill.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(outline.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(ratio);
    QPixmap box;
    if (!QPixmapCache::find(key, &box)) {
        box = QPixmap(QSize(side, side) * ratio);
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        QPainter boxPainter(&box);
        draw(boxPainter, QRectF(0, 0, side, side), cornerRadius, fill, outline);
        boxPainter.end();
        QPixmapCache::insert(key, box);
    }
    qDrawBorderPixmap(&painter, rect, QMargins(corner, corner, corner, corner), box);
}
