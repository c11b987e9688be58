/*
 * Keeps an eased hover progress for a widget: each hover change from the pointing-hand hover
 * restarts one animation toward 1 or 0, and every animation step stores the value and repaints the
 * widget.
 */
#include "ui/chat/HoverFade.h"

#include "ui/design/PointingHandHover.h"

#include <QVariantAnimation>
#include <QWidget>

HoverFade::HoverFade(QWidget *widget, int durationMs)
    : QObject(widget)
    , m_hover(PointingHandHover::install(widget))
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, widget](const QVariant &value) {
        m_progress = value.toReal();
        widget->update();
    });
    connect(m_hover, &PointingHandHover::hoveredChanged, this, [this](bool hovered) {
        m_animation->stop();
        // Starting from the current progress lets a hover reversed mid-fade turn back without a
        // jump.
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(hovered ? 1.0 : 0.0);
        m_animation->start();
        Q_EMIT hoveredChanged(hovered);
    });
}

bool HoverFade::isHovered() const
{
    return m_hover->isHovered();
}
