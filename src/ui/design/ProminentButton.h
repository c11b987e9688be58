#pragma once

#include <QPushButton>

// The one prominent action of a view: a large rounded button filled with the accent colour, lighter under
// the pointer and darker while pressed.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
