#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class QWindow;

// Paces a window's repaints to its screen's refresh. Qt draws a window again in the first turn of the
// event loop after anything in it changed; while an answer streams in, text arrives every few
// milliseconds and the view follows it, and the window was drawn and handed to the display far more often
// than the screen shows frames. Changes that come within one frame of the last drawing are now drawn
// together once that frame has passed. A change that follows a key or a click is drawn at once.
class FramePacer : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(QWidget *window);

    // The shortest time between two drawings of the window: one refresh of its screen.
    int frameIntervalMs() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchInput();
    // Draws what changed since the last drawing.
    void draw();

    QWidget *m_window;
    QPointer<QWindow> m_handle; // where the window's input arrives first
    QElapsedTimer m_sinceDrawn;
    QTimer m_due;
    bool m_input = false; // a key or a click came since the last drawing
    bool m_drawing = false;
};
