#pragma once

#include "ui/settings/StyledLabel.h"

// A one-line label that shortens its text with an ellipsis when it has less room than the text needs;
// the tool tip shows the whole text.
class ElidedLabel : public StyledLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString &text, const QFont &font, const DesignColor &color = DesignColor::Token::primary,
                Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
};
