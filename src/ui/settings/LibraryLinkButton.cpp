/*
 * Paints a compact pill button: a rounded fill, a symbol at the left padding, then the text. The
 * label and fill colours are taken from the Colors struct by hover state. Hover comes from
 * PointingHandHover, whose hoveredChanged repaints. sizeHint adds up the same constants that
 * paintEvent lays out with, so the text gets exactly the width measured for it.
 */
#include "ui/settings/LibraryLinkButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// These constants are shared by sizeHint and paintEvent; changing one changes both the measured
// size and the drawn layout.
constexpr qreal symbolSize = 10;
constexpr int spacing = 2;
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;
constexpr qreal radius = 6;
}

LibraryLinkButton::LibraryLinkButton(const QString &symbol, const QString &text, Colors colors, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_colors(std::move(colors))
    , m_hover(PointingHandHover::install(this))
{
    setText(text);
    // The accessible name is set only here, so a caller that changes the text later must set the
    // name again.
    setAccessibleName(text);
    setFont(TextStyle::caption());
    // Strong focus: the button is reached both by tab and by click.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
}

bool LibraryLinkButton::isHovered() const
{
    return m_hover->isHovered();
}

DesignColor LibraryLinkButton::labelColor() const
{
    return isHovered() ? m_colors.hoveredLabel : m_colors.label;
}

DesignColor LibraryLinkButton::fillColor() const
{
    return isHovered() ? m_colors.hoveredFill : m_colors.fill;
}

QSize LibraryLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: 40 px of text gives 10 + 2 + 40 + 12 = 64 px wide. The height is the taller of the
    // symbol and the font's line, plus 4.
    const int width = int(symbolSize) + spacing + metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    const int height = qMax(int(symbolSize), metrics.height()) + 2 * verticalPadding;
    return {width, height};
}

void LibraryLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fillColor().resolve());
    const QColor label = labelColor().resolve();
    // The symbol is centred vertically; symbolSize is a qreal, so the division keeps half-pixel
    // offsets.
    const QRectF symbolRect(horizontalPadding, (height() - symbolSize) / 2, symbolSize, symbolSize);
    SystemImage::paint(painter, symbolRect, m_symbol, symbolSize, label);
    painter.setPen(label);
    painter.setFont(font());
    // The text starts after the padding, symbol and spacing, the same sum that sizeHint counts.
    const QRect textRect = rect().adjusted(horizontalPadding + int(symbolSize) + spacing, 0, -horizontalPadding, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset of half the pen width keeps the focus ring inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}
