#pragma once

#include <QPointF>
#include <QUuid>

// Scrolls a list to one of its rows, named by identity, so that the anchor point of the row (x and y
// from 0 to 1, 0 being the leading or top edge) meets the same point of the visible area.
class ScrollProxy {
public:
    static constexpr QPointF top{0.5, 0};
    static constexpr QPointF centre{0.5, 0.5};
    static constexpr QPointF bottom{0.5, 1};

    virtual ~ScrollProxy() = default;
    virtual void scrollTo(const QUuid &id, const QPointF &anchor) = 0;
};
