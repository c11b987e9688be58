#pragma once

#include <QWidget>

// Shows a child wider than itself and shifts it sideways: by a wheel or trackpad turned sideways, and
// to keep what the child asks for in view (a caret, a drag). One plain widget that clips its child,
// without scroll bars or a viewport. As tall as the child wants; vertical wheel turns go on to the parent.
class SidewaysScroller : public QWidget {
    Q_OBJECT
public:
    // Pixels per wheel notch and line of the wheel setting, as a scroll area's bar steps.
    static constexpr int wheelStep = 20;

    explicit SidewaysScroller(QWidget *parent = nullptr);

    // Takes ownership of widget.
    void setWidget(QWidget *widget);
    QWidget *widget() const { return m_widget; }
    int offset() const { return m_offset; }
    int maximumOffset() const;
    void setOffset(int offset);
    // Shifts the child so that rect, in this widget's coordinates, is in view (its left edge first).
    void ensureVisible(const QRect &rect);
    // Places the child again after its size hint changed (done by itself on the child's next layout request).
    void fitWidget();
    // Brings rect of widget into view in the nearest scroller around it, if any.
    static void reveal(QWidget *widget, const QRect &rect);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_widget = nullptr;
    int m_offset = 0;
    qreal m_pendingWheel = 0; // part of a step turned by a fine wheel, not yet scrolled
};
