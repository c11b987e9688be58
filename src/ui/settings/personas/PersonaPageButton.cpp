/*
 * Paints a flat button by hand: the title left-aligned and elided, a symbol pinned to the right,
 * the whole button dimmed while pressed, and a rounded focus ring while it has the keyboard. Its
 * size hint fits the whole title, and the minimum size hint repeats it.
 */
#include "ui/settings/personas/PersonaPageButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/TextStyle.h"

#include <QPainter>

namespace {

constexpr int padding = 8;
constexpr int symbolSize = 12;

}

PersonaPageButton::PersonaPageButton(const QString &title, const QString &symbol, const DesignColor &symbolColor,
                                     const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolColor(symbolColor)
{
    setText(title);
    setToolTip(toolTip);
    setFont(TextStyle::body());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    PointingHandHover::install(this);
}

QSize PersonaPageButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = qMax(metrics.height(), symbolSize) + 2 * padding;
    // Padding sits left, between title and symbol, and right, so a 100-point title gives 100 + 12
    // + 24 = 136.
    return QSize(metrics.horizontalAdvance(text()) + symbolSize + 3 * padding, height);
}

QSize PersonaPageButton::minimumSizeHint() const
{
    // The title is never cut: two buttons share their row equally while both titles fit, and by need
    // when one is longer than half the row.
    return sizeHint();
}

void PersonaPageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    const QRect inner = rect().adjusted(padding, 0, -padding, 0);
    // QRect::right() is one short of the edge, hence the +1 that puts the symbol flush with the
    // inner right side.
    const QRectF symbolBox(inner.right() + 1 - symbolSize, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    QColor color = m_symbolColor.resolve();
    color.setAlphaF(color.alphaF() * 0.7);
    SystemImage::paint(painter, symbolBox, m_symbol, symbolSize, color);
    // Stops one padding short of the symbol, so the title never runs under it.
    const QRect textBox = inner.adjusted(0, 0, -(symbolSize + padding), 0);
    painter.setPen(DesignSystem::Colors::secondary.resolve());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    if (hasFocus()) {
        // The focus ring stays fully opaque even while the button is pressed.
        painter.setOpacity(1);
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(MaterialShape::roundedRectangle(11).path(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
}
