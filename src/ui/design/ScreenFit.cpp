#include "ui/design/ScreenFit.h"

#include <algorithm>

QPoint ScreenFit::topLeftWithin(const QRect &frame, const QRect &area)
{
    return {std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))};
}
