#pragma once

#include "ui/design/Material.h"
#include "ui/design/MaterialShape.h"

#include <QWidget>

// Shape filled with material, or with the opaque control background when disableFrostedGlass is true.
// The flag is fixed when the view is built (Materials::frostedGlassDisabled() gives the setting); the view
// does not follow later changes of the setting.
class ConditionalMaterialFillView : public QWidget {
    Q_OBJECT
public:
    ConditionalMaterialFillView(Material material, const MaterialShape &shape, bool disableFrostedGlass,
                                QWidget *parent = nullptr);

    bool disableFrostedGlass() const { return m_disableFrostedGlass; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Material m_material;
    MaterialShape m_shape;
    bool m_disableFrostedGlass;
    bool m_translucent;
};
