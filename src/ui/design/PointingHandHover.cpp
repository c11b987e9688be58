/*
 * An event filter on the widget turns its Enter and Leave events into a hovered flag gated by the
 * enabled flag. hoveredChanged is emitted only when that flag actually flips.
 */
#include "ui/design/PointingHandHover.h"

#include <QEvent>
#include <QWidget>

PointingHandHover *PointingHandHover::install(QWidget *widget, bool enabled)
{
    return new PointingHandHover(widget, enabled);
}

PointingHandHover::PointingHandHover(QWidget *widget, bool enabled)
    : QObject(widget)
    , m_widget(widget)
    , m_enabled(!enabled)
{
    widget->installEventFilter(this);
    setEnabled(enabled);
}

void PointingHandHover::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        m_widget->setCursor(Qt::PointingHandCursor);
    else
        m_widget->unsetCursor();
    // Hover is recomputed from where the pointer is now, so disabling while hovered emits false at
    // once.
    update(m_widget->underMouse());
}

bool PointingHandHover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::Enter)
            update(true);
        else if (event->type() == QEvent::Leave)
            update(false);
    }
    // Events are never consumed.
    return false;
}

void PointingHandHover::update(bool pointerInside)
{
    const bool hovered = m_enabled && pointerInside;
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged(hovered);
}
