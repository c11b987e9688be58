/*
 * Animates three dots: a precise timer advances m_phase round the dots every stepMs, and each step
 * restarts a 0-to-1 animation that blends from the previously highlighted dot to the new one.
 * Painting reads that blend through emphasis and turns it into each dot's opacity and scale.
 */
#include "ui/message/TypingIndicator.h"

#include "ui/design/DesignSystem.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int spacing = 4;
constexpr int padding = 6;
constexpr int dots = 3;
}

TypingIndicator::TypingIndicator(QWidget *parent)
    : QWidget(parent)
{
    // 3 dots of 6 with 2 gaps of 4 and 6 of padding each side give 38 by 18.
    setFixedSize(sizeHint());
    // Clicks pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(stepMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TypingIndicator::step);
    m_timer.start();
    m_transition.setDuration(DesignSystem::milliseconds(DesignSystem::Duration::fast));
    m_transition.setEasingCurve(QEasingCurve::InOutQuad);
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    connect(&m_transition, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize TypingIndicator::sizeHint() const
{
    return {dots * dotSize + (dots - 1) * spacing + 2 * padding, dotSize + 2 * padding};
}

void TypingIndicator::step()
{
    m_previousPhase = m_phase;
    // The phase cycles 0, 1, 2, 0.
    m_phase = (m_phase + 1) % dots;
    m_transition.stop();
    m_transition.start();
    update();
}

qreal TypingIndicator::emphasis(int dot) const
{
    // When the animation is not running (finished, or before the first step) progress is 1, so the
    // current dot is fully highlighted; at start phase and previous phase are both 0, so dot 0 is.
    const qreal progress = m_transition.state() == QAbstractAnimation::Running ? m_transition.currentValue().toReal() : 1.0;
    const qreal now = dot == m_phase ? 1.0 : 0.0;
    const qreal before = dot == m_previousPhase ? 1.0 : 0.0;
    // Halfway through a step from dot 0 to dot 1, dot 0 and dot 1 are both at 0.5 and dot 2 at 0.
    return before + (now - before) * progress;
}

qreal TypingIndicator::dotOpacity(int dot) const
{
    // Ranges from 0.4 for a plain dot to 1.0 for the highlighted one.
    return 0.4 + 0.6 * emphasis(dot);
}

qreal TypingIndicator::dotScale(int dot) const
{
    // Ranges from normal size to 1.2 times it.
    return 1.0 + 0.2 * emphasis(dot);
}

void TypingIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 16, 16);
    p.setClipPath(pill);
    p.fillRect(rect(), DesignSystem::Colors::secondary.opacity(0.1).resolve(palette()));
    p.setPen(Qt::NoPen);
    const QColor color = DesignSystem::Colors::secondary.resolve(palette());
    for (int i = 0; i < dots; ++i) {
        // Dot centres sit at x = 9, 19 and 29, each 6 + i × 10 + 3.
        const QPointF centre(padding + i * (dotSize + spacing) + dotSize / 2.0, height() / 2.0);
        const qreal radius = dotSize / 2.0 * dotScale(i);
        QColor fill = color;
        // Multiplying keeps any transparency the resolved color already has.
        fill.setAlphaF(color.alphaF() * dotOpacity(i));
        p.setBrush(fill);
        p.drawEllipse(centre, radius, radius);
    }
}
