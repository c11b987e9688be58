#pragma once

#include <QPainterPath>
#include <QRectF>

// The outline of a background or clip: a rectangle, a rounded rectangle, or a capsule. A corner radius
// larger than half the shorter side gives fully round ends.
class MaterialShape {
public:
    static MaterialShape rectangle() { return MaterialShape(0); }
    static MaterialShape roundedRectangle(qreal cornerRadius) { return MaterialShape(cornerRadius); }
    static MaterialShape capsule() { return MaterialShape(999); }

    qreal cornerRadius() const { return m_cornerRadius; }
    QPainterPath path(const QRectF &rect) const;

private:
    explicit MaterialShape(qreal cornerRadius)
        : m_cornerRadius(cornerRadius)
    {
    }

    qreal m_cornerRadius;
};
