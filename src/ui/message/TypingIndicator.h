#pragma once

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// Three dots in a pill, shown while an answer has started but no text has arrived. The highlighted
// dot steps from left to right every 0.3 s; each step fades and scales the dots over 0.1 s.
class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int stepMs = 300;
    static constexpr int dotSize = 6;

    explicit TypingIndicator(QWidget *parent = nullptr);

    // Test seam: the step of the dots' animation.
    int animationPhase() const { return m_phase; }
    // The opacity and scale dot i is drawn with now.
    qreal dotOpacity(int dot) const;
    qreal dotScale(int dot) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();
    // 1 for the highlighted dot, 0 for the others, in between while a step animates.
    qreal emphasis(int dot) const;

    int m_phase = 0;
    int m_previousPhase = 0;
    QTimer m_timer;
    QVariantAnimation m_transition;
};
