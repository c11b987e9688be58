/*
 * Keeps a transparent child widget over its target, sized to the target's rect, drawing a rounded
 * accent outline along the edges. The event filter on the target does all the following: on Resize
 * it matches the target's rect again, on ChildAdded and FocusIn it raises itself above any new
 * children, and on focus in and out it shows and hides. Events always pass on to the target.
 */
#include "ui/design/FocusRing.h"

#include "ui/design/DesignSystem.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr qreal ringWidth = 2;
constexpr qreal ringRadius = 6;
}

FocusRing::FocusRing(QWidget *target)
    : QWidget(target)
    , m_target(target)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Covers the whole target; the Resize case keeps this true afterwards.
    setGeometry(target->rect());
    target->installEventFilter(this);
    raise();
    // Shown only while the target has the keyboard: hidden, it costs the target's paints nothing.
    setVisible(target->hasFocus());
}

FocusRing *FocusRing::install(QWidget *target)
{
    return new FocusRing(target);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(m_target->rect());
            break;
        case QEvent::ChildAdded:
            // Children added later (the viewport, a bar) stay beneath the ring.
            raise();
            break;
        case QEvent::FocusIn:
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}


void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.8).resolve(palette()), ringWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole 2-pixel
    // stroke inside the widget.
    const qreal inset = ringWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ringRadius, ringRadius);
}
