/*
 * A mouse-transparent widget that fills a material shape. The fill is translucent only when a
 * compositor was running at construction and frosted glass is not disabled; both flags stay fixed
 * for the widget's lifetime.
 */
#include "ui/design/ConditionalMaterialFillView.h"

#include "ui/design/Material.h"

#include <QPainter>

ConditionalMaterialFillView::ConditionalMaterialFillView(Material material, const MaterialShape &shape,
                                                         bool disableFrostedGlass, QWidget *parent)
    : QWidget(parent)
    , m_material(material)
    , m_shape(shape)
    , m_disableFrostedGlass(disableFrostedGlass)
    , m_translucent(Materials::translucent())
{
    // Clicks pass through to whatever lies beneath the fill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ConditionalMaterialFillView::fillColor() const
{
    return Materials::fill(m_material, m_translucent && !m_disableFrostedGlass);
}

void ConditionalMaterialFillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_shape.path(QRectF(rect())), fillColor());
}
