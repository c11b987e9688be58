/*
 * A QAbstractButton painted entirely in paintEvent: an optional circle, the symbol drawn through
 * SystemImage in a colour mixed by a HoverFade, then a focus ring. Setters only store a value and
 * ask for a repaint, or a relayout where the size hint depends on it. The reveal value and the
 * pressed opacity scale the painter's opacity for everything drawn.
 */
#include "ui/design/IconButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/HoverFade.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

IconButton::IconButton(const QString &symbol, qreal symbolSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolSize(symbolSize)
    , m_normal(DesignSystem::Colors::secondary)
    , m_hovered(DesignSystem::Colors::primary)
    , m_hover(new HoverFade(this, 0))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &HoverFade::hoveredChanged, this, &IconButton::hoveredChanged);
}

void IconButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconButton::setSymbolSize(qreal size)
{
    m_symbolSize = size;
    updateGeometry();
    update();
}

void IconButton::setColors(const DesignColor &normal, const DesignColor &hovered)
{
    m_normal = normal;
    m_hovered = hovered;
    update();
}

void IconButton::setSymbolOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void IconButton::setPadding(int padding)
{
    m_padding = padding;
    updateGeometry();
}

void IconButton::setCircleBackground(const DesignColor &fill)
{
    m_circle = fill;
    update();
}

void IconButton::setHoverFade(int durationMs)
{
    m_hover->setDuration(durationMs);
}

void IconButton::setPressedOpacity(qreal opacity)
{
    m_pressedOpacity = opacity;
    update();
}

void IconButton::setFocusRing(bool shown)
{
    m_focusRing = shown;
    update();
}

void IconButton::setDisabledOpacity(qreal opacity)
{
    m_disabledOpacity = opacity;
    update();
}

void IconButton::setHoverEnabled(bool enabled)
{
    m_hover->setEnabled(enabled);
}

void IconButton::setReveal(qreal reveal)
{
    if (qFuzzyCompare(reveal, m_reveal))
        return;
    m_reveal = reveal;
    update();
}

void IconButton::setLabel(const QString &toolTip, const QString &accessibleName)
{
    setToolTip(toolTip);
    setAccessibleName(accessibleName.isEmpty() ? toolTip : accessibleName);
}

bool IconButton::isHovered() const
{
    return m_hover->isHovered();
}

QColor IconButton::currentColor() const
{
    return m_hover->mix(m_normal.opacity(m_opacity).resolve(), m_hovered.opacity(m_opacity).resolve());
}

QSize IconButton::sizeHint() const
{
    // Example: a 12.5 symbol with padding 4 gives 13 + 8 + 4 = 25 on each side.
    const int side = qCeil(m_symbolSize) + 2 * m_padding + 4;
    return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent *)
{
    // Keyboard focus always shows the button in full, whatever reveal says.
    const qreal reveal = hasFocus() ? 1.0 : m_reveal;
    if (reveal <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two multiply: reveal 0.5 while held down with pressed opacity 0.6 draws everything at
    // 0.3.
    painter.setOpacity(reveal * (isDown() ? m_pressedOpacity : 1.0));
    const QRectF box(rect());
    // The circle is drawn only when its resolved colour has some alpha.
    if (m_circle.resolve().alpha() > 0) {
        // The circle's diameter is the symbol plus padding on both sides, centred in the box, so
        // it stays 4 pixels short of the size hint.
        const qreal d = m_symbolSize + 2 * m_padding;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_circle.resolve());
        painter.drawEllipse(QRectF(0, 0, d, d).translated(box.center() - QPointF(d / 2, d / 2)));
    }
    QColor color = currentColor();
    // Dimming stacks on the symbol opacity: 0.8 with the default 0.4 gives 0.32.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * m_disabledOpacity);
    SystemImage::paint(painter, box, m_symbol, m_symbolSize, color);
    if (m_focusRing && hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
}
