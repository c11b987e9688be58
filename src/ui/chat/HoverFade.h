#pragma once

#include <QObject>

class PointingHandHover;
class QVariantAnimation;
class QWidget;

// The pointing-hand hover rule of a widget plus an eased 0 to 1 progress that follows the hover over a
// duration; the widget is repainted on every step, so hover colours fade instead of jumping.
class HoverFade : public QObject {
    Q_OBJECT
public:
    HoverFade(QWidget *widget, int durationMs);

    bool isHovered() const;
    // 0 while not hovered, 1 while hovered, in between while fading.
    qreal progress() const { return m_progress; }
    // Mixes two values by the progress.
    qreal mix(qreal off, qreal on) const { return off + (on - off) * m_progress; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);

private:
    PointingHandHover *m_hover;
    QVariantAnimation *m_animation;
    qreal m_progress = 0;
};
