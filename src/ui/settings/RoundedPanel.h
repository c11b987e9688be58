#pragma once

#include "ui/design/DesignColor.h"

#include <QWidget>

// A plain container painted as a rounded rectangle: an optional fill and an optional outline, both in
// design colours resolved at paint time. A radius of half the height or more gives a capsule.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(qreal radius, QWidget *parent = nullptr);

    void setFill(const DesignColor &fill);
    void setStroke(const DesignColor &stroke, qreal width = 1);

    DesignColor fill() const { return m_fill; }
    DesignColor stroke() const { return m_stroke; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    DesignColor m_fill = DesignColor::Token::clear;
    DesignColor m_stroke = DesignColor::Token::clear;
    qreal m_strokeWidth = 0;
};
