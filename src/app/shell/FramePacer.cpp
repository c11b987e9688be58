/*
 * Holds back a window's UpdateRequest events that come less than one screen refresh after its last
 * drawing, and resends one request from a precise single-shot timer once that frame has passed.
 * The filter watches two objects: the widget, for update requests, Show and native-id changes, and
 * its QWindow, for keys, clicks and touches. Input sets m_input, so the next request passes at
 * once, or a waiting timer fires at once. m_drawing lets draw's own request through the filter
 * without deferring it again.
 */
#include "app/shell/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

FramePacer::FramePacer(QWidget *window)
    : QObject(window), m_window(window)
{
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &FramePacer::draw);
    window->installEventFilter(this);
    watchInput();
}

int FramePacer::frameIntervalMs() const
{
    const QScreen *screen = m_window->screen();
    qreal hertz = screen ? screen->refreshRate() : 0;
    // NaN or a rate outside 24–480 Hz counts as 60 Hz; for example, 144 Hz gives int(1000 / 144.0)
    // = 6 ms.
    if (!std::isfinite(hertz) || hertz < 24 || hertz > 480)
        hertz = 60; // no usable rate reported (a virtual screen, say)
    return std::max(1, int(1000 / hertz));
}

void FramePacer::watchInput()
{
    QWindow *handle = m_window->windowHandle();
    // The QWindow exists only once the widget is native, and it can change with WinIdChange;
    // moving the filter keeps input watched on the current handle only.
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TouchEnd:
            m_input = true;
            // What the input changes is drawn in this turn of the loop, not after the frame waited for.
            if (m_due.isActive())
                m_due.start(0);
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::UpdateRequest: {
        if (m_drawing)
            return false;
        const int interval = frameIntervalMs();
        // Before the first drawing, the time since counts as a whole interval, so the first
        // request passes.
        const qint64 since = m_sinceDrawn.isValid() ? m_sinceDrawn.elapsed() : interval;
        if (m_input || since >= interval) {
            m_input = false;
            m_due.stop();
            m_sinceDrawn.start();
            return false;
        }
        // Qt asks again only once this request is served: the changes until then wait with it.
        if (!m_due.isActive())
            m_due.start(int(interval - since));
        return true;
    }
    case QEvent::WinIdChange:
    case QEvent::Show:
        watchInput();
        return false;
    default:
        return false;
    }
}

void FramePacer::draw()
{
    m_input = false;
    m_sinceDrawn.start();
    m_drawing = true;
    // Sent at once with m_drawing set, so that eventFilter lets this request pass instead of
    // holding it back again.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_drawing = false;
}
