#pragma once

#include <QColor>
#include <QToolButton>

// One of the title strip's round window buttons (close, minimize, maximize): a disc of its colour, darker
// while pressed. It never takes the keyboard focus; its tooltip is its accessible name.
class WindowButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int diameter = 12;

    WindowButton(const QString &name, const QString &tip, const QColor &colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};
