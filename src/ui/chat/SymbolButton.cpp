/*
 * A button drawn as a single symbol whose colour moves from the secondary token to the primary one
 * as its hover fade progresses, and which is dimmed while held down.
 */
#include "ui/chat/SymbolButton.h"

#include "ui/chat/HoverFade.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString &symbol, int symbolSize, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolSize(symbolSize)
    , m_hover(new HoverFade(this, DesignSystem::milliseconds(DesignSystem::Duration::hover)))
{
    setToolTip(toolTip);
    // The tooltip doubles as the accessible name, because the button sets no text of its own.
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool SymbolButton::isHovered() const
{
    return m_hover->isHovered();
}

QColor SymbolButton::symbolColor() const
{
    const QColor off = DesignSystem::Colors::secondary.resolve();
    const QColor on = DesignSystem::Colors::primary.resolve();
    const qreal t = m_hover->progress();
    // This is a linear blend, channel by channel: at progress 0.5, alphas of 0.5 and 1.0 give
    // 0.75.
    return QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                            float(off.greenF() + (on.greenF() - off.greenF()) * t),
                            float(off.blueF() + (on.blueF() - off.blueF()) * t),
                            float(off.alphaF() + (on.alphaF() - off.alphaF()) * t));
}

QSize SymbolButton::sizeHint() const
{
    // The hint is four points larger than the symbol: a size of 16 gives 20 by 20.
    return QSize(m_symbolSize + 4, m_symbolSize + 4);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    SystemImage::paint(painter, QRectF(rect()), m_symbol, m_symbolSize, symbolColor());
}
