#pragma once

#include "ui/design/DesignColor.h"

#include <QWidget>

// One line of plain text in a design colour, cut with an ellipsis when the width is short; the whole
// text is then its tool tip. Text from outside is never read as markup.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const DesignColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The text as drawn at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();

    DesignColor m_color;
    QString m_text;
};
