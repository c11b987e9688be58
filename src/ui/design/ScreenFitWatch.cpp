/*
 * Watches one window's events and queues a fitDue signal for the next event-loop pass on show, on
 * a screen change and on the first framed move after a show.
 */
#include "ui/design/ScreenFitWatch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

ScreenFitWatch::ScreenFitWatch(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool ScreenFitWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Again once the window manager has framed and placed it.
        m_framing = true;
        callForFit();
        break;
    case QEvent::ScreenChangeInternal:
        callForFit();
        break;
    case QEvent::Move:
        // Only while it is being put up.
        if (m_framing && m_window->windowHandle() && !m_window->windowHandle()->frameMargins().isNull()) {
            m_framing = false;
            callForFit();
        }
        break;
    default:
        break;
    }
    return false;
}

void ScreenFitWatch::callForFit()
{
    QMetaObject::invokeMethod(this, &ScreenFitWatch::fitDue, Qt::QueuedConnection);
}
