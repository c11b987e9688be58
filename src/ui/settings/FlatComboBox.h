#pragma once

#include <QComboBox>

// A combo box drawn flat for the settings card look: the current text and a small chevron, with a
// focus outline; its popup list is the platform's own. Screen readers hear it named after what it
// chooses, with the choice as its value (FlatComboBoxAccessible).
class FlatComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FlatComboBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
