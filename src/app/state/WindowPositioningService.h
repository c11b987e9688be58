#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

// Snaps a window to the edges of its screen's work area with an animated move, keeping its size.
// Presses that arrive while a move runs are combined with it: a horizontal and a vertical press
// give a corner, opposite presses cancel on their axis.
class WindowPositioningService : public QObject {
    Q_OBJECT
public:
    enum class WindowPosition { Left, Right, Top, Bottom };
    // Seconds of a monotonic clock.
    using Clock = std::function<double()>;

    explicit WindowPositioningService(QObject *parent = nullptr);
    WindowPositioningService(Clock clock, QObject *parent = nullptr);

    bool isAnimating() const { return m_isAnimating; }
    // Test seams: where the animation runs from and to, when it began, the moves it gathered.
    std::optional<QRect> currentAnimationStartFrame() const { return m_startFrame; }
    std::optional<QRect> currentAnimationTargetFrame() const { return m_targetFrame; }
    std::optional<double> animationStartTime() const { return m_startTime; }
    QSet<WindowPosition> accumulatedMovements() const { return m_movements; }
    int animationGeneration() const { return m_generation; }

    // A fresh snap of the window's frame within the visible frame.
    void moveWindow(QWidget *window, WindowPosition position, const QRect &visibleFrame);
    // Adds a direction to the running snap and re-aims it.
    void combineMovement(QWidget *window, WindowPosition position, const QRect &visibleFrame);

    static QRect targetFrame(const QSet<WindowPosition> &positions, const QRect &base, const QRect &visibleFrame);
    // Seconds, between 0.12 and 0.4.
    static double animationDuration(const QRect &from, const QRect &to);

Q_SIGNALS:
    // The newest animation completed: the sequence of presses is over.
    void sequenceEnded();

private:
    void startAnimation(QWidget *window, const QRect &target, double duration);
    void finishAnimation(int generation);
    QRect estimatedCurrentFrame(const QWidget *window) const;

    Clock m_clock;
    bool m_isAnimating = false;
    std::optional<QRect> m_startFrame;
    std::optional<QRect> m_targetFrame;
    std::optional<double> m_startTime;
    // Where the sequence began: the base of an axis whose presses cancel.
    std::optional<QRect> m_sequenceStartFrame;
    QSet<WindowPosition> m_movements;
    int m_generation = 0;
    QPointer<QVariantAnimation> m_animation;
};
