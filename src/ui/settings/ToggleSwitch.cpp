/*
 * Paints a check box as a rounded track with a round knob, keeping the check box's state, keyboard
 * handling and accessibility. The fixed size is the track plus a focus margin on every side, which
 * leaves room for the focus ring drawn outside the track. hitButton makes the whole widget
 * clickable, since there is no separate indicator or label area.
 */
#include "ui/settings/ToggleSwitch.h"

#include "ui/design/DesignSystem.h"

#include <QPainter>

namespace {
constexpr int trackWidth = 26;
constexpr int trackHeight = 15;
constexpr int focusMargin = 2;
}

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const
{
    // 26 + 2×2 by 15 + 2×2 gives a 30 by 19 pixel widget.
    return {trackWidth + 2 * focusMargin, trackHeight + 2 * focusMargin};
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return sizeHint();
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    // Any point inside the widget toggles it, including the focus margin.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(focusMargin, focusMargin, trackWidth, trackHeight);
    const qreal radius = track.height() / 2;
    // When disabled, the track fades to 0.4 of its opacity and the knob to 0.7 alpha.
    const qreal opacity = isEnabled() ? 1.0 : 0.4;
    const QColor on = DesignSystem::Colors::accent.opacity(opacity).resolve();
    const QColor off = DesignSystem::Colors::gray.opacity(0.35 * opacity).resolve();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, radius, radius);
    // The knob diameter is 15 − 3 = 12, inset 1.5 from the track. Checked, x = 28 − 1.5 − 12 =
    // 14.5, where the track's right edge is 2 + 26; unchecked, x = 3.5. The top is 2 + 1.5 = 3.5.
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    QColor knobColor(Qt::white);
    knobColor.setAlphaF(isEnabled() ? 1.0 : 0.7);
    painter.setBrush(knobColor);
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel ring traces a rectangle one pixel larger on each side, inside the 2-pixel
        // focus margin.
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 2));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}
