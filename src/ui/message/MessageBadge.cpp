/*
 * Draws a fixed-size header badge: a symbol, then its caption, both in one colour resolved against
 * the widget's palette at paint time. The pointing-hand helper is created on the first
 * setPointingHand call and reused after that.
 */
#include "ui/message/MessageBadge.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

namespace {
constexpr int symbolSize = 10;
constexpr int gap = 4;
}

MessageBadge::MessageBadge(const QString &symbol, const QString &label, const DesignColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_label(label)
    , m_color(color)
{
    setFont(DesignSystem::systemFont(10));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void MessageBadge::setPointingHand(bool pointingHand)
{
    // The helper is installed once, and every later call only enables or disables it.
    if (!m_hover)
        m_hover = PointingHandHover::install(this, pointingHand);
    m_hover->setEnabled(pointingHand);
}

bool MessageBadge::isHovered() const
{
    // False until a helper has been installed.
    return m_hover && m_hover->isHovered();
}

QSize MessageBadge::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The width is symbol, gap and caption advance, so a 30-pixel caption gives 10 + 4 + 30 = 44.
    // The height is the larger of the symbol size and the line height.
    return {symbolSize + gap + metrics.horizontalAdvance(m_label), std::max(symbolSize, metrics.height())};
}

void MessageBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.resolve(palette());
    // The symbol fills the leftmost 10 pixels over the full height, and the caption starts 4
    // pixels after it.
    SystemImage::paint(p, QRectF(0, 0, symbolSize, height()), m_symbol, symbolSize, color);
    p.setPen(color);
    p.drawText(QRect(symbolSize + gap, 0, width() - symbolSize - gap, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_label);
}
