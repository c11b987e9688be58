#pragma once

#include <QScrollArea>

class OverlayScrollBar;

// The vertical scroll container of the conversation: no background of its own, so the window's backdrop
// shows through, and a scroll bar that floats over the content. The content takes the full width, the
// one width the content is ever asked about.
class TransparentScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit TransparentScrollView(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return widget(); }
    // Test seam: overlayScrollBar(), for tests that click and read it as a user would.
    // The bar the user sees; verticalScrollBar() keeps the position and stays hidden.
    OverlayScrollBar *overlayScrollBar() const { return m_overlayBar; }

private:
    OverlayScrollBar *m_overlayBar;
};
