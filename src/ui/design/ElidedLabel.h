#pragma once

#include "ui/design/DesignColor.h"

#include <QWidget>

// One line of plain text in a design colour and the widget's font, cut with an ellipsis when the width
// is short; line breaks show as spaces. The tool tip holds the whole text, while it is cut or always.
// Text from outside is never read as markup.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    enum class ToolTip { WhenElided, Always };

    explicit ElidedLabel(const DesignColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setToolTipRule(ToolTip rule);
    // Where the line sits across the width: leading (the default) or trailing.
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn at the current width.
    QString displayedText() const;
    bool isElided() const { return displayedText() != line(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString line() const;
    void updateToolTip();

    DesignColor m_color;
    QString m_text;
    ToolTip m_toolTip = ToolTip::WhenElided;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
