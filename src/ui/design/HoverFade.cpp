/*
 * Ties an eased 0 to 1 progress to a PointingHandHover installed on the widget. Each hover change
 * restarts a QVariantAnimation toward 1 or 0, and each animation step stores the progress and
 * repaints the widget. Painting code then reads the progress or mixes values and colours by it.
 */
#include "ui/design/HoverFade.h"

#include "ui/design/PointingHandHover.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

HoverFade::HoverFade(QWidget *widget, int durationMs)
    : QObject(widget)
    , m_widget(widget)
    , m_hover(PointingHandHover::install(widget))
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        m_widget->update();
    });
    connect(m_hover, &PointingHandHover::hoveredChanged, this, [this](bool hovered) {
        follow(hovered);
        Q_EMIT hoveredChanged(hovered);
    });
}

void HoverFade::setDuration(int durationMs)
{
    m_animation->setDuration(durationMs);
}

void HoverFade::setEnabled(bool enabled)
{
    m_hover->setEnabled(enabled);
}

void HoverFade::follow(bool hovered)
{
    m_animation->stop();
    // A duration of 0 or less never runs the animation: the progress jumps to its end, with one
    // repaint.
    if (m_animation->duration() <= 0) {
        m_progress = hovered ? 1.0 : 0.0;
        m_widget->update();
        return;
    }
    // Starting from the current progress, a hover lost midway runs back from where it stood, say
    // 0.4 down to 0, not from 1.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

bool HoverFade::isHovered() const
{
    return m_hover->isHovered();
}

QColor HoverFade::mix(const QColor &off, const QColor &on) const
{
    // At the ends the colours come back as given, with no float round trip.
    if (m_progress <= 0)
        return off;
    if (m_progress >= 1)
        return on;
    return QColor::fromRgbF(float(mix(off.redF(), on.redF())), float(mix(off.greenF(), on.greenF())),
                            float(mix(off.blueF(), on.blueF())), float(mix(off.alphaF(), on.alphaF())));
}
