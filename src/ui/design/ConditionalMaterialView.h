#pragma once

#include "ui/design/Material.h"
#include "ui/design/MaterialShape.h"

#include <QWidget>

// A container that shows its content over shape filled with material, or with the opaque control
// background while the setting "kivo.disableFrostedGlass" is true. It reads the setting when built and
// again on every "OpacitySettingsChanged".
class ConditionalMaterialView : public QWidget {
    Q_OBJECT
public:
    ConditionalMaterialView(QWidget *content, Material material, const MaterialShape &shape,
                            QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    bool disableFrostedGlass() const { return m_disableFrostedGlass; }
    // The fill behind the content as it is painted now.
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void readSettings();

    QWidget *m_content;
    Material m_material;
    MaterialShape m_shape;
    bool m_disableFrostedGlass = false;
    bool m_translucent = false;
};
