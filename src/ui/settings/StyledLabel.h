#pragma once

#include "ui/design/DesignColor.h"

#include <QLabel>

// A label that always shows its text literally (never as rich text), in a font and a design colour that
// follows the application palette.
class StyledLabel : public QLabel {
    Q_OBJECT
public:
    StyledLabel(const QString &text, const QFont &font, const DesignColor &color = DesignColor::Token::primary,
                QWidget *parent = nullptr);

    DesignColor color() const { return m_color; }
    void setColor(const DesignColor &color);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    DesignColor m_color;
};
