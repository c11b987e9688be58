/*
 * Paints a card by letting the base view draw the content on its material first, then stroking a 1
 * px gray outline at 20 % opacity in the same rounded shape.
 */
#include "ui/settings/MaterialCard.h"

#include "ui/design/DesignSystem.h"

#include <QPainter>

MaterialCard::MaterialCard(QWidget *content, Material material, qreal radius, QWidget *parent)
    : ConditionalMaterialView(content, material, MaterialShape::roundedRectangle(radius), parent)
    , m_radius(radius)
{
}

void MaterialCard::paintEvent(QPaintEvent *event)
{
    ConditionalMaterialView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px pen on whole pixels inside the widget, instead of half
    // of it falling outside.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(DesignSystem::Colors::gray.opacity(0.2).resolve(), 1));
    painter.drawPath(MaterialShape::roundedRectangle(m_radius).path(box));
}
