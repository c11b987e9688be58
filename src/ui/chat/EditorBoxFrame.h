#pragma once

#include <QWidget>

// The inside of the input bar's editor box: a faint gray fill and a gray outline, both rounded like the
// box, under the editor and the buttons.
class EditorBoxFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 6;

    explicit EditorBoxFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
