#include "ui/design/RoundedBox.h"

#include <qdrawutil.h>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A band of an edge of the box, across the edge: from and to in pixels from the box's border.
struct EdgeBand {
    qreal from = 0;
    qreal to = 0;
    QColor color;
};

// The colours across an edge of the image, in runs of equal colour, step by step in device pixels
// along (dx, dy) from (x, y).
QList<EdgeBand> edgeBands(const QImage &image, int x, int y, int dx, int dy, int count, qreal ratio)
{
    QList<EdgeBand> bands;
    for (int i = 0; i < count; ++i) {
        const QColor color = image.pixelColor(x + i * dx, y + i * dy);
        if (!bands.isEmpty() && bands.last().color == color)
            bands.last().to = (i + 1) / ratio;
        else
            bands.append({i / ratio, (i + 1) / ratio, color});
    }
    return bands;
}

// Fills rect in bands of a few dozen lines: Qt splits a fill of about a hundred lines or more across
// its GUI thread pool, and handing the pieces over and waiting for them costs several times the fill.
void fillInBands(QPainter &p, QRectF rect, const QColor &color, const QRect &exposed)
{
    if (!exposed.isNull())
        rect = rect.intersected(QRectF(exposed));
    constexpr qreal bandLines = 64;
    for (qreal y = rect.top(); y < rect.bottom(); y += bandLines)
        p.fillRect(QRectF(rect.left(), y, rect.width(), std::min(bandLines, rect.bottom() - y)), color);
}

// One look of a box: its corner image and the colours across its edges (the box is symmetric).
struct Look {
    int radius = 0;
    QRgb fill = 0;
    QRgb outline = 0;
    qreal ratio = 0;
    QPixmap box;
    QList<EdgeBand> edge;
};

const Look &look(int radius, const QColor &fill, const QColor &outline, qreal ratio)
{
    // A few looks are in use at once (each box light and dark, at a screen's ratio or two).
    static std::array<Look, 8> looks;
    static size_t next = 0;
    auto found = std::find_if(looks.begin(), looks.end(), [&](const Look &l) {
        return l.radius == radius && l.fill == fill.rgba() && l.outline == outline.rgba() && l.ratio == ratio
            && !l.box.isNull();
    });
    if (found != looks.end())
        return *found;
    const int corner = radius + 2;
    const int side = 2 * corner + 1;
    QPixmap box(QSize(side, side) * ratio);
    box.setDevicePixelRatio(ratio);
    box.fill(Qt::transparent);
    QPainter p(&box);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.end();
    Look &made = looks[std::exchange(next, (next + 1) % looks.size())];
    made = {radius, fill.rgba(), outline.rgba(), ratio, box,
            edgeBands(box.toImage(), box.width() / 2, 0, 0, 1, int(corner * ratio), ratio)};
    return made;
}

}

void RoundedBox::paint(QPainter &painter, const QRect &rect, int cornerRadius, const QColor &fill,
                       const QColor &outline, const QRect &exposed)
{
    const int corner = cornerRadius + 2;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Look &box = look(cornerRadius, fill, outline, ratio);
    const QRect inside = rect.adjusted(corner, corner, -corner, -corner);
    if (inside.isEmpty())
        return qDrawBorderPixmap(&painter, rect, QMargins(corner, corner, corner, corner), box.box);
    const qreal left = rect.left();
    const qreal top = rect.top();
    const qreal right = rect.left() + rect.width();
    const qreal bottom = rect.top() + rect.height();
    const qreal c = corner * ratio;
    const qreal far = (corner + 1) * ratio;
    painter.drawPixmap(QPointF(left, top), box.box, QRectF(0, 0, c, c));
    painter.drawPixmap(QPointF(right - corner, top), box.box, QRectF(far, 0, c, c));
    painter.drawPixmap(QPointF(left, bottom - corner), box.box, QRectF(0, far, c, c));
    painter.drawPixmap(QPointF(right - corner, bottom - corner), box.box, QRectF(far, far, c, c));
    for (const EdgeBand &band : box.edge) {
        const qreal thickness = band.to - band.from;
        painter.fillRect(QRectF(left + corner, top + band.from, inside.width(), thickness), band.color);
        painter.fillRect(QRectF(left + corner, bottom - band.to, inside.width(), thickness), band.color);
        fillInBands(painter, QRectF(left + band.from, top + corner, thickness, inside.height()), band.color, exposed);
        fillInBands(painter, QRectF(right - band.to, top + corner, thickness, inside.height()), band.color, exposed);
    }
    fillInBands(painter, inside, fill, exposed);
}
