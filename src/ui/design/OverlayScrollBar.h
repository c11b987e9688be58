#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

class QAbstractScrollArea;
class QWindow;

// A vertical scroll bar that floats over a scroll area's viewport and mirrors the area's own (hidden) bar:
// range, steps and position. It is there while there is something to scroll, drawn in the transient
// overlay style, and flashes into view when the content moves or the pointer moves into the area. A
// window that comes up under a resting pointer does not flash it, nor does content that is simply
// longer than the area when it is first shown.
//
// The area's own bar stays off: a scroll area whose bars overlap its viewport searches its whole widget tree
// on every layout of its children, which grows with the content.
class OverlayScrollBar : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int flashMilliseconds = 1000;

    // Mirrors the vertical bar of area and lies over its viewport's right edge.
    explicit OverlayScrollBar(QAbstractScrollArea *area);

    // Test seam: the bar shows for a moment after a scroll.
    bool isFlashed() const { return m_flash.isActive(); }
    void flash();
    // Follows the viewport's geometry.
    void place();

protected:
    void initStyleOption(QStyleOptionSlider *option) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncRange();
    // Watches the pointer's moves over the area's window: moving into the area flashes the bar.
    void followPointer();

    QAbstractScrollArea *m_area;
    QTimer m_flash;
    QPointer<QWindow> m_pointerWindow;
    bool m_pointerInside = false;
};
