/*
 * Animates a window to the edges of the visible frame and lets later presses re-aim a move that is
 * still running. moveWindow starts a sequence by recording the start frame, target, clock time and
 * its one direction. combineMovement adds a direction, recomputes the target from the sequence's
 * first frame, estimates where the window is now and restarts the animation from there. Each
 * restart bumps a generation counter, so only the newest animation's finish clears the shared
 * state and emits sequenceEnded. The clock can be injected, so tests can drive the timing maths.
 */
#include "app/state/WindowPositioningService.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double monotonicSeconds()
{
    // Started on the first call only; every later call reads the same timer, so values are seconds
    // since that first call.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QEasingCurve easeInEaseOut()
{
    // The control points (0.42, 0) and (0.58, 1) give the common ease-in-ease-out cubic curve for
    // the on-screen motion.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}

WindowPositioningService::WindowPositioningService(QObject *parent)
    : WindowPositioningService(monotonicSeconds, parent)
{
}

WindowPositioningService::WindowPositioningService(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

QRect WindowPositioningService::targetFrame(const QSet<WindowPosition> &positions, const QRect &base,
                                            const QRect &visibleFrame)
{
    const auto has = [&](WindowPosition p) { return positions.contains(p); };
    int x = base.x();
    // A direction pulls the window to its edge only when the opposite direction is absent; having
    // both on one axis keeps base's coordinate. Example: with base x 300 and width 400 in a
    // visible frame at x 0 with width 1920, Right alone gives x 1520, while Left and Right
    // together give 300.
    if (has(WindowPosition::Left) && !has(WindowPosition::Right))
        x = visibleFrame.x();
    if (has(WindowPosition::Right) && !has(WindowPosition::Left))
        x = visibleFrame.x() + visibleFrame.width() - base.width();
    int y = base.y();
    if (has(WindowPosition::Top) && !has(WindowPosition::Bottom))
        y = visibleFrame.y();
    if (has(WindowPosition::Bottom) && !has(WindowPosition::Top))
        y = visibleFrame.y() + visibleFrame.height() - base.height();
    return QRect(QPoint(x, y), base.size());
}

double WindowPositioningService::animationDuration(const QRect &from, const QRect &to)
{
    const double dx = std::abs(to.x() - from.x());
    const double dy = std::abs(to.y() - from.y());
    // Horizontal moves travel 4500 px per second and vertical ones 2500, and the slower axis
    // decides. Example: dx 1800 with dy 0 gives 0.4 s, and dx 300 gives 0.067 s, which is raised
    // to 0.12.
    const double d = std::max(dx / 4500, dy / 2500);
    return std::max(std::min(d, 0.4), 0.12);
}

void WindowPositioningService::moveWindow(QWidget *window, WindowPosition position, const QRect &visibleFrame)
{
    const QRect frame = window->frameGeometry();
    // A fresh press drops any directions gathered before it.
    m_movements = {position};
    const QRect target = targetFrame(m_movements, frame, visibleFrame);
    m_isAnimating = true;
    m_startFrame = frame;
    m_sequenceStartFrame = frame;
    m_targetFrame = target;
    m_startTime = m_clock();
    startAnimation(window, target, animationDuration(frame, target));
}

void WindowPositioningService::combineMovement(QWidget *window, WindowPosition position, const QRect &visibleFrame)
{
    m_movements.insert(position);
    // The target is built from where the sequence began rather than from the mid-flight position,
    // so Left followed by Right lands back on the starting x.
    const QRect base = m_sequenceStartFrame.value_or(m_startFrame.value_or(window->frameGeometry()));
    const QRect target = targetFrame(m_movements, base, visibleFrame);
    // With no running sequence, the direction is only recorded and nothing moves.
    if (!m_startFrame || !m_startTime)
        return;
    // The new animation starts at the estimated current point, so its duration covers only the
    // remaining distance.
    const QRect current = estimatedCurrentFrame(window);
    const double duration = animationDuration(current, target);
    m_startFrame = current;
    m_targetFrame = target;
    m_startTime = m_clock();
    startAnimation(window, target, duration);
}

QRect WindowPositioningService::estimatedCurrentFrame(const QWidget *window) const
{
    const QRect start = *m_startFrame;
    const QRect oldTarget = m_targetFrame.value_or(start);
    // Progress runs from 0 to 1 over the old animation's duration and is capped at 1. The
    // smoothstep 3p²−2p³ approximates the Bezier easing, for example p 0.5 gives e 0.5, the
    // midpoint.
    const double p = std::min((m_clock() - *m_startTime) / animationDuration(start, oldTarget), 1.0);
    const double e = p * p * (3 - 2 * p);
    const int x = int(std::lround(start.x() + e * (oldTarget.x() - start.x())));
    const int y = int(std::lround(start.y() + e * (oldTarget.y() - start.y())));
    // The size is taken from the live frame, since snapping never resizes.
    return QRect(QPoint(x, y), window->frameGeometry().size());
}

void WindowPositioningService::startAnimation(QWidget *window, const QRect &target, double duration)
{
    // The counter is incremented before the old animation goes, so a queued finish from any
    // earlier animation no longer matches in finishAnimation.
    const int generation = ++m_generation;
    // m_animation is a QPointer, so once an animation has deleted itself on stopping, this deletes
    // null.
    delete m_animation;
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(window->frameGeometry().topLeft());
    animation->setEndValue(target.topLeft());
    animation->setDuration(int(std::lround(duration * 1000)));
    animation->setEasingCurve(easeInEaseOut());
    // The widget may be destroyed mid-animation; the guard turns any later frames into no-ops.
    QPointer<QWidget> guarded(window);
    connect(animation, &QVariantAnimation::valueChanged, this, [guarded](const QVariant &value) {
        if (guarded)
            guarded->move(value.toPoint());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, generation] {
        // Queued, so the state is cleared on a later event-loop turn, outside the animation's own
        // signal.
        QMetaObject::invokeMethod(this, [this, generation] { finishAnimation(generation); }, Qt::QueuedConnection);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowPositioningService::finishAnimation(int generation)
{
    // Stale generations come from animations that were already replaced by moveWindow or
    // combineMovement.
    if (generation != m_generation)
        return;
    m_isAnimating = false;
    m_startFrame.reset();
    m_targetFrame.reset();
    m_startTime.reset();
    m_sequenceStartFrame.reset();
    m_movements.clear();
    Q_EMIT sequenceEnded();
}
