/*
 * Paints the 12-point round remove button: a translucent tertiary circle with an xmark symbol
 * clipped to the same circle, drawn at half opacity while pressed. The pointing-hand hover helper
 * tracks the pointer, and each change of its hover state schedules a repaint.
 */
#include "ui/attachments/AttachmentRemoveButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

namespace {
constexpr int symbolSize = 10;
constexpr int side = 12;
}

AttachmentRemoveButton::AttachmentRemoveButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(PointingHandHover::install(this))
{
    setFixedSize(side, side);
    // NoFocus keeps the button out of the Tab chain; the tile itself turns Delete and Backspace
    // into a removal request.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Remove attachment"));
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
}

bool AttachmentRemoveButton::isHovered() const
{
    return m_hover->isHovered();
}

QSize AttachmentRemoveButton::sizeHint() const
{
    return QSize(side, side);
}

void AttachmentRemoveButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the antialiased edge of the circle stays inside the 12-point
    // widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::Colors::tertiary.opacity(0.7).resolve());
    painter.drawEllipse(circle);
    // The symbol is drawn into the full square, so this elliptical clip keeps it from showing
    // outside the circle.
    painter.setClipRegion(QRegion(rect(), QRegion::Ellipse));
    painter.setOpacity(isDown() ? 0.5 : 1.0);
    SystemImage::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle.fill"), symbolSize,
                       DesignSystem::Colors::primary.opacity(0.7).resolve());
}
