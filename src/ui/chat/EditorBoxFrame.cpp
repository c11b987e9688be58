#include "ui/chat/EditorBoxFrame.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"

#include <QPainter>

EditorBoxFrame::EditorBoxFrame(QWidget *parent)
    : QWidget(parent)
{
}

void EditorBoxFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MaterialShape shape = MaterialShape::roundedRectangle(cornerRadius);
    painter.fillPath(shape.path(QRectF(rect())), DesignSystem::Colors::gray.opacity(0.1).resolve());
    painter.setPen(QPen(DesignSystem::Colors::gray.opacity(0.2).resolve(), 1));
    painter.drawPath(shape.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}
