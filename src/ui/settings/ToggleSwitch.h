#pragma once

#include <QCheckBox>

// A small on/off switch tinted with the accent colour. It stays a check box underneath, so Space toggles it
// and screen readers announce it as a checkable control named by its accessible name.
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
