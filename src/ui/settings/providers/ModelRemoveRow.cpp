/*
 * Builds a translucent rounded row with a model's name and a minus button, and re-emits the
 * button's click and hover changes as the row's own signals. The row does not track hover itself:
 * its owner calls setHovered, which stores the state and recolours the button.
 */
#include "ui/settings/providers/ModelRemoveRow.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>

ModelRemoveRow::ModelRemoveRow(const QString &model, QWidget *parent)
    : ConditionalMaterialView(new QWidget, Material::ultraThin, MaterialShape::roundedRectangle(8), parent)
    , m_model(model)
    , m_remove(new IconButton(QStringLiteral("minus.circle.fill"), 12))
{
    auto *name = new StyledLabel(model, TextStyle::body());
    // Ignored horizontally so a long name does not widen the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_remove->setSymbolOpacity(0.7);
    m_remove->setAccessibleName(QStringLiteral("Remove model"));
    setHovered(false);

    auto *layout = new QHBoxLayout(content());
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(name, 1);
    layout->addWidget(m_remove);

    connect(m_remove, &QAbstractButton::clicked, this, &ModelRemoveRow::removeRequested);
    connect(m_remove, &IconButton::hoveredChanged, this, &ModelRemoveRow::removeHoveredChanged);
}

void ModelRemoveRow::setHovered(bool hovered)
{
    m_hovered = hovered;
    const DesignColor color = hovered ? DesignSystem::Colors::destructive : DesignSystem::Colors::error;
    m_remove->setColors(color, color);
}
