/*
 * Works out where a window's frame must go to lie within its screen's available area, and how much
 * room that area leaves it.
 */
#include "ui/design/ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QPoint ScreenFit::topLeftWithin(const QRect &frame, const QRect &area)
{
    // Each axis is clamped between the area's start and the last start that still fits, floored at
    // the area's start. For a 1000-wide frame in an 800-wide area at 0 that gives max(0, -200) =
    // 0.
    return {std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))};
}

QSize ScreenFit::room(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return {};
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    return screen->availableGeometry().size().shrunkBy(frame);
}

void ScreenFit::keepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!window->isVisible() || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!available.isEmpty() && !available.contains(frame))
        window->move(ScreenFit::topLeftWithin(frame, available));
}
