#pragma once

#include <QProxyStyle>

class QScrollBar;

// Scroll bars that float over the content instead of taking a strip beside it: transient, and overlapping
// the scroll area's viewport by their full width.
//
// A bar stays out of sight until there is a reason to show it: its content scrolled, or the pointer on
// it (see reveal()). Until then it draws nothing, so a pane that opens with more than it can show does
// not flash its bar and fade it out again. Once revealed, the base style shows it at each change and
// fades it out.
class OverlayScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives scrollBar the overlay style (one style object shared by all, owned by the application).
    static void apply(QScrollBar *scrollBar);
    // Lets scrollBar be drawn from now on, and repaints it.
    static void reveal(QScrollBar *scrollBar);
    static bool isRevealed(const QScrollBar *scrollBar);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayScrollBarStyle(QStyle *base);
};
