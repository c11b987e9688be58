#include "ui/design/OverlayScrollBar.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QStyleOptionSlider>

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
    syncRange();
}

void OverlayScrollBar::syncRange()
{
    const QScrollBar *source = m_area->verticalScrollBar();
    setRange(source->minimum(), source->maximum());
    setPageStep(source->pageStep());
    setSingleStep(source->singleStep());
    setValue(source->value());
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
    setGeometry(viewport.right() + 1 - extent, viewport.top(), extent, viewport.height());
}

void OverlayScrollBar::flash()
{
    if (!isVisible())
        return;
    m_flash.start();
    update();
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
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            place();
        else if (event->type() == QEvent::Enter)
            flash();
    }
    return QScrollBar::eventFilter(watched, event);
}
