#include "ui/message/markdown/SidewaysScroller.h"

#include <QApplication>
#include <QEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Room kept beside what is brought into view.
constexpr int revealMargin = 16;
}

SidewaysScroller::SidewaysScroller(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidewaysScroller::setWidget(QWidget *widget)
{
    delete m_widget;
    m_widget = widget;
    m_offset = 0;
    if (m_widget) {
        m_widget->setParent(this);
        fitWidget();
        // A child of a hidden scroller shows with it.
        if (isVisible())
            m_widget->show();
    }
    updateGeometry();
}

int SidewaysScroller::maximumOffset() const
{
    return m_widget ? std::max(0, m_widget->sizeHint().width() - width()) : 0;
}

void SidewaysScroller::setOffset(int offset)
{
    offset = std::clamp(offset, 0, maximumOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    if (m_widget)
        m_widget->move(-m_offset, 0);
}

void SidewaysScroller::ensureVisible(const QRect &rect)
{
    const int margin = std::min(revealMargin, width() / 4);
    // In the child's coordinates: what must show, and what shows now.
    const int left = rect.left() + m_offset - margin;
    const int right = rect.right() + m_offset + margin;
    if (right > m_offset + width() - 1)
        setOffset(right - width() + 1);
    if (left < m_offset)
        setOffset(left);
}

void SidewaysScroller::reveal(QWidget *widget, const QRect &rect)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *scroller = qobject_cast<SidewaysScroller *>(parent))
            return scroller->ensureVisible(QRect(widget->mapTo(scroller, rect.topLeft()), rect.size()));
    }
}

QSize SidewaysScroller::sizeHint() const
{
    return {0, m_widget ? m_widget->sizeHint().height() : 0};
}

QSize SidewaysScroller::minimumSizeHint() const
{
    return sizeHint();
}

void SidewaysScroller::fitWidget()
{
    if (!m_widget)
        return;
    const QSize wanted = m_widget->sizeHint();
    m_offset = std::clamp(m_offset, 0, std::max(0, wanted.width() - width()));
    m_widget->setGeometry(-m_offset, 0, std::max(width(), wanted.width()), height());
}

bool SidewaysScroller::event(QEvent *event)
{
    // The child changed its size: placed again, and the parent asked to follow the new height.
    if (event->type() == QEvent::LayoutRequest) {
        fitWidget();
        updateGeometry();
    }
    return QWidget::event(event);
}

void SidewaysScroller::resizeEvent(QResizeEvent *)
{
    fitWidget();
}

void SidewaysScroller::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (std::abs(angle.x()) <= std::abs(angle.y()) && std::abs(pixels.x()) <= std::abs(pixels.y()))
        return event->ignore();
    int step = 0;
    if (!pixels.isNull()) {
        step = -pixels.x();
        m_pendingWheel = 0;
    } else {
        // A notch of 120 scrolls the lines of the wheel setting, at most a page; finer wheels add up.
        const qreal lines = -angle.x() / 120.0 * QApplication::wheelScrollLines();
        if (m_pendingWheel * lines < 0)
            m_pendingWheel = 0;
        m_pendingWheel += lines * wheelStep;
        step = std::clamp(int(m_pendingWheel), -width(), width());
        m_pendingWheel -= int(m_pendingWheel);
    }
    const int before = m_offset;
    setOffset(m_offset + step);
    // At either end the wheel goes on to the parent, as a scroll bar at its end lets it.
    if (m_offset == before && step != 0)
        return event->ignore();
    event->accept();
}
