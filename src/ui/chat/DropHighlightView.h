#pragma once

#include <QWidget>

// The highlight over the chat area while something is dragged over it: a blue rounded outline on a faint
// blue fill, inset from the edges; it lets every click and drag through.
class DropHighlightView : public QWidget {
    Q_OBJECT
public:
    explicit DropHighlightView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
