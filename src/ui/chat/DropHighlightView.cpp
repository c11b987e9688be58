/*
 * Paints the drop highlight: a faint fill of the info colour inset 4 from each edge, ringed by a
 * rounded info-coloured outline.
 */
#include "ui/chat/DropHighlightView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"

#include <QPainter>

namespace {
constexpr qreal inset = 4;
constexpr qreal lineWidth = 3;
}

DropHighlightView::DropHighlightView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropHighlightView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.fillRect(area, DesignSystem::Colors::info.opacity(0.1).resolve());
    // The pen is centred on the path, so pulling the path in by half the 3-wide line puts the
    // stroke's outer edge exactly on the fill's edge, 4 from the view's edge.
    const qreal half = lineWidth / 2;
    painter.setPen(QPen(DesignSystem::Colors::info.resolve(), lineWidth));
    painter.drawPath(MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::base))
                         .path(area.adjusted(half, half, -half, -half)));
}
