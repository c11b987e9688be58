/*
 * A symbol-only button painted by hand: the symbol in a normal or hovered colour at a chosen
 * opacity, with an optional filled circle behind it. It is dimmed when disabled and outlined in
 * the accent colour when focused. Hover state comes from the PointingHandHover installed in the
 * constructor, whose hoveredChanged both repaints and is re-emitted. Setters that change the look
 * call update(), while setPadding changes the size and calls updateGeometry().
 */
#include "ui/settings/IconButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

IconButton::IconButton(const QString &symbol, qreal symbolSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolSize(symbolSize)
    , m_normal(DesignSystem::Colors::secondary)
    , m_hovered(DesignSystem::Colors::primary)
    , m_hover(PointingHandHover::install(this))
{
    // Tab focus only, so clicking the button does not move focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // qOverload picks the no-argument update() among its overloads.
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &PointingHandHover::hoveredChanged, this, &IconButton::hoveredChanged);
}

void IconButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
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
    // Padding enters sizeHint, so the layout is asked to recompute rather than only repaint.
    updateGeometry();
}

void IconButton::setCircleBackground(const DesignColor &fill)
{
    m_circle = fill;
    update();
}

bool IconButton::isHovered() const
{
    return m_hover->isHovered();
}

QColor IconButton::currentColor() const
{
    // Hover picks the colour first, then the symbol opacity scales it.
    return (isHovered() ? m_hovered : m_normal).opacity(m_opacity).resolve();
}

QSize IconButton::sizeHint() const
{
    // The side is the symbol size rounded up, plus padding on both sides, plus 4 px. Example: a
    // 12-point symbol with padding 2 gives 12 + 4 + 4 = 20, so a 20 × 20 hint.
    const int side = qCeil(m_symbolSize) + 2 * m_padding + 4;
    return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A fully transparent fill skips the circle. The circle's diameter is the symbol plus both
    // paddings, centred in the widget, so the extra 4 px of sizeHint stay outside it.
    if (m_circle.resolve().alpha() > 0) {
        const qreal d = m_symbolSize + 2 * m_padding;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_circle.resolve());
        painter.drawEllipse(QRectF(0, 0, d, d).translated(box.center() - QPointF(d / 2, d / 2)));
    }
    QColor color = currentColor();
    // A disabled button keeps 40% of the colour's alpha; for example, a colour at alpha 0.7 is
    // drawn at 0.28.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.4);
    SystemImage::paint(painter, box, m_symbol, m_symbolSize, color);
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The 1 px inset keeps the 1.5 px focus pen inside the widget.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
}
