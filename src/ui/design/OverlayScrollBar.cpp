/*
 * Builds a floating bar that mirrors the area's hidden vertical bar both ways: the source's range
 * and value signals feed syncRange and setValue, and this bar's own value changes and actions go
 * back to the source. Event filters on the area, its viewport and the area's window keep the bar
 * over the viewport's right edge and flash it when the pointer moves into the area. While the
 * single-shot flash timer runs, initStyleOption marks the bar State_On, and the timer's timeout
 * repaints it.
 */
#include "ui/design/OverlayScrollBar.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QWindow>

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea *area)
    : QScrollBar(Qt::Vertical, area), m_area(area)
{
    OverlayScrollBarStyle::apply(this);
    m_flash.setSingleShot(true);
    m_flash.setInterval(flashMilliseconds);
    connect(&m_flash, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    QScrollBar *source = area->verticalScrollBar();
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(source, &QScrollBar::rangeChanged, this, &OverlayScrollBar::syncRange);
    connect(source, &QScrollBar::valueChanged, this, [this](int value) {
        setValue(value);
        flash();
    });
    connect(this, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
    connect(this, &QScrollBar::actionTriggered, source, &QScrollBar::actionTriggered);
    area->installEventFilter(this);
    // The area lays its viewport out in its own handling of a resize, after the area's filters have seen it.
    area->viewport()->installEventFilter(this);
    syncRange();
}

void OverlayScrollBar::syncRange()
{
    const QScrollBar *source = m_area->verticalScrollBar();
    setRange(source->minimum(), source->maximum());
    setPageStep(source->pageStep());
    setSingleStep(source->singleStep());
    setValue(source->value());
    // The bar is shown only when there is a range to scroll: minimum 0 and maximum 0 hides it. It
    // is placed and raised only as it becomes visible, so that it sits above the viewport.
    const bool needed = source->maximum() > source->minimum();
    if (needed != isVisible()) {
        setVisible(needed);
        if (needed) {
            place();
            raise();
        }
    }
}

void OverlayScrollBar::place()
{
    const QRect viewport = m_area->viewport()->geometry();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // viewport.right() + 1 is the first column past the viewport, so a viewport at x 0 and width
    // 400 with an extent of 8 puts the bar at x 392.
    setGeometry(viewport.right() + 1 - extent, viewport.top(), extent, viewport.height());
}

void OverlayScrollBar::flash()
{
    // A hidden bar neither reveals nor starts the timer.
    if (!isVisible())
        return;
    OverlayScrollBarStyle::reveal(this);
    m_flash.start();
    update();
}

void OverlayScrollBar::followPointer()
{
    QWindow *window = m_area->window()->windowHandle();
    if (window == m_pointerWindow)
        return;
    if (m_pointerWindow)
        m_pointerWindow->removeEventFilter(this);
    m_pointerWindow = window;
    // Resetting on a change of window means the first move that lands inside the area in the new
    // window flashes the bar.
    m_pointerInside = false;
    if (m_pointerWindow)
        m_pointerWindow->installEventFilter(this);
}

void OverlayScrollBar::initStyleOption(QStyleOptionSlider *option) const
{
    QScrollBar::initStyleOption(option);
    if (m_flash.isActive())
        option->state |= QStyle::State_On;
}

bool OverlayScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area) {
        if (event->type() == QEvent::LayoutRequest)
            place();
        else if (event->type() == QEvent::Show || event->type() == QEvent::Enter)
            followPointer();
        else if (event->type() == QEvent::Hide)
            m_pointerInside = false;
    } else if (watched == m_area->viewport()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            place();
    } else if (watched == m_pointerWindow) {
        // A window shown under the pointer gets an enter as well: only a move says that the user brought
        // the pointer here. The window sees every move, also over the widgets that do not follow the
        // pointer (Qt merges quick ones), before its widgets learn where the pointer went.
        if (event->type() == QEvent::MouseMove) {
            const QPoint inWindow = static_cast<QMouseEvent *>(event)->position().toPoint();
            const bool inside = m_area->rect().contains(m_area->mapFrom(m_area->window(), inWindow));
            // The bar flashes only on the move that crosses from outside to inside; further moves
            // inside do not flash it again.
            if (inside && !m_pointerInside)
                flash();
            m_pointerInside = inside;
        } else if (event->type() == QEvent::Leave) {
            m_pointerInside = false;
        }
    }
    // The base result is passed on, so none of the watched events is consumed here.
    return QScrollBar::eventFilter(watched, event);
}
