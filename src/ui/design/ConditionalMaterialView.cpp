/*
 * A zero-margin container that paints a material-filled shape behind the one widget it holds.
 * readSettings caches the frosted-glass and compositor flags at construction and again on every
 * opacity-settings notification. backgroundColor combines the two flags at paint time, so a change
 * of setting only needs a repaint.
 */
#include "ui/design/ConditionalMaterialView.h"

#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "ui/design/Material.h"

#include <QPainter>
#include <QVBoxLayout>

ConditionalMaterialView::ConditionalMaterialView(QWidget *content, Material material, const MaterialShape &shape,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_material(material)
    , m_shape(shape)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A null content leaves only the painted shape.
    if (content)
        layout->addWidget(content);
    // The flags are read before the first paint; the observer covers only later changes.
    readSettings();
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::opacitySettingsChanged,
                                                    [this](const Notification &) {
                                                        readSettings();
                                                        update();
                                                    });
}

void ConditionalMaterialView::readSettings()
{
    m_disableFrostedGlass = Materials::frostedGlassDisabled();
    m_translucent = Materials::translucent();
}

QColor ConditionalMaterialView::backgroundColor() const
{
    return Materials::fill(m_material, m_translucent && !m_disableFrostedGlass);
}

void ConditionalMaterialView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_shape.path(QRectF(rect())), backgroundColor());
}
