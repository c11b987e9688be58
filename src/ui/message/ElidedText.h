#pragma once

#include "ui/design/DesignColor.h"

#include <QWidget>

// One line of plain text cut at its tail to the width it is given, in one colour. The tool tip, when
// asked for, holds the whole text.
class ElidedText : public QWidget {
    Q_OBJECT
public:
    explicit ElidedText(const QFont &font, const DesignColor &color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // The text as drawn at the current width.
    QString displayedText() const;
    void setColor(const DesignColor &color);
    void setToolTipShowsText(bool shows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    DesignColor m_color;
    bool m_toolTipShowsText = false;
};
