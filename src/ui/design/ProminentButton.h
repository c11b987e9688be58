#pragma once

#include <QPushButton>

// The one prominent action of a view: a large rounded button filled with the accent colour, lighter under
// the pointer and darker while pressed, with a ring in the text's colour while it has the keyboard. Disabled
// while the keyboard is on it (its action is under way: a save, a check), it keeps the keyboard.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
};
