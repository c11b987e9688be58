/*
 * Draws a link as a dimmed symbol followed by its caption, and opens its stored address through
 * LinkNotice on click. The hover helper installed in the constructor repaints the button whenever
 * its state flips, and paintEvent asks currentColor() on each paint, so the drawn colour follows
 * the latest hover state.
 */
#include "ui/settings/providers/LinkButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/LinkNotice.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/TextStyle.h"

#include <QPainter>

namespace {
// Symbol width and height, and the space before the caption, in pixels; sizeHint and paintEvent
// both use them.
constexpr int symbolSize = 10;
constexpr int gap = 4;
}

LinkButton::LinkButton(const QString &symbol, const QString &text, const DesignColor &color,
                       const DesignColor &hoverColor, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_hoverColor(hoverColor)
    , m_hover(PointingHandHover::install(this))
{
    setText(text);
    setFont(TextStyle::caption());
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] { LinkNotice::open(this, m_url); });
}

bool LinkButton::isHovered() const
{
    return m_hover->isHovered();
}

QColor LinkButton::currentColor() const
{
    return (isHovered() ? m_hoverColor : m_color).resolve();
}

QSize LinkButton::sizeHint() const
{
    // The extra 4 covers the 2-pixel inset on each side in paintEvent: symbol 10, gap 4 and a
    // 60-pixel caption give 78.
    const int width = symbolSize + gap + fontMetrics().horizontalAdvance(text()) + 4;
    return QSize(width, qMax(fontMetrics().height(), symbolSize) + 4);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = currentColor();
    const QRectF box = QRectF(rect()).adjusted(2, 0, -2, 0);
    QColor symbolColor = color;
    // The symbol keeps 70% of the text's alpha, so an opaque colour draws it at 0.7.
    symbolColor.setAlphaF(symbolColor.alphaF() * 0.7);
    SystemImage::paint(painter, QRectF(box.left(), box.top(), symbolSize, box.height()), m_symbol, symbolSize,
                       symbolColor);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(box.adjusted(symbolSize + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Only keyboard focus (Tab, per the focus policy) draws this ring, a 1-pixel outline inset by
    // half a pixel.
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}
