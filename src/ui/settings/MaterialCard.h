#pragma once

#include "ui/design/ConditionalMaterialView.h"

// The settings card look: content on a material (or the solid control background when frosted glass is
// off) in a rounded rectangle, outlined in gray at 20 %.
class MaterialCard : public ConditionalMaterialView {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 12;

    explicit MaterialCard(QWidget *content, Material material = Material::ultraThick, qreal radius = cornerRadius,
                          QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};
