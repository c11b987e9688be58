#pragma once

#include <QObject>

class QWidget;

// Tells a window when its room on the screen may have changed, so that it fits itself to the screen again:
// as it is shown, once the window manager has framed it (the frame takes its part of the screen), and when
// it goes to another screen. A window the user moves afterwards is left where it is put. Each fitDue()
// comes on a later pass of the event loop than the event that called for it.
class ScreenFitWatch : public QObject {
    Q_OBJECT
public:
    explicit ScreenFitWatch(QWidget *window);

Q_SIGNALS:
    void fitDue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void callForFit();

    QWidget *m_window;
    bool m_framing = false; // shown, and the window manager's frame not known yet
};
