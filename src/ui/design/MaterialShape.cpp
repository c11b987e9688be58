/*
 * Clamping to half the shorter side turns capsule's 999 into round ends: 40 by 20 gives radius 10.
 */
#include "ui/design/MaterialShape.h"

#include <QtGlobal>

QPainterPath MaterialShape::path(const QRectF &rect) const
{
    QPainterPath path;
    const qreal radius = qMin(m_cornerRadius, qMin(rect.width(), rect.height()) / 2);
    if (radius <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, radius, radius);
    return path;
}
