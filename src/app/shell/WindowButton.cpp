#include "app/shell/WindowButton.h"

#include <QPainter>

WindowButton::WindowButton(const QString &name, const QString &tip, const QColor &colour, QWidget *parent)
    : QToolButton(parent)
    , m_colour(colour)
{
    setObjectName(name);
    setToolTip(tip);
    setAccessibleName(tip);
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::NoFocus);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    // Painted by hand rather than styled: a style sheet's style costs the window's first frame several
    // milliseconds.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? m_colour.darker(130) : m_colour);
    painter.drawEllipse(rect());
}
