#pragma once

#include <QObject>

class PointingHandHover;
class QColor;
class QVariantAnimation;
class QWidget;

// The pointing-hand hover rule of a widget plus an eased 0 to 1 progress that follows the hover over a
// duration; the widget is repainted on every step, so hover colours fade instead of jumping. With a
// duration of 0 the progress jumps.
class HoverFade : public QObject {
    Q_OBJECT
public:
    HoverFade(QWidget *widget, int durationMs);

    void setDuration(int durationMs);
    // Turns the pointing-hand hover rule on or off; off, the widget counts as not hovered.
    void setEnabled(bool enabled);
    bool isHovered() const;
    // 0 while not hovered, 1 while hovered, in between while fading.
    qreal progress() const { return m_progress; }
    // Mixes two values by the progress.
    qreal mix(qreal off, qreal on) const { return off + (on - off) * m_progress; }
    QColor mix(const QColor &off, const QColor &on) const;

Q_SIGNALS:
    void hoveredChanged(bool hovered);

private:
    void follow(bool hovered);

    QWidget *m_widget;
    PointingHandHover *m_hover;
    QVariantAnimation *m_animation;
    qreal m_progress = 0;
};
