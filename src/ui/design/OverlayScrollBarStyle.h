#pragma once

#include <QProxyStyle>

class QScrollBar;

// Scroll bars that float over the content instead of taking a strip beside it: transient, and overlapping
// the scroll area's viewport by their full width.
class OverlayScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives scrollBar the overlay style (one style object shared by all, owned by the application).
    static void apply(QScrollBar *scrollBar);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    explicit OverlayScrollBarStyle(QStyle *base);
};
