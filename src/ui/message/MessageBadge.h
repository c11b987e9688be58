#pragma once

#include "ui/design/DesignColor.h"

#include <QWidget>

class PointingHandHover;

// A small coloured badge of a message header: a symbol at size 10 and a caption, 4 points apart.
class MessageBadge : public QWidget {
    Q_OBJECT
public:
    MessageBadge(const QString &symbol, const QString &label, const DesignColor &color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString label() const { return m_label; }
    DesignColor color() const { return m_color; }
    // The pointing-hand cursor over the badge; null unless installed.
    void setPointingHand(bool pointingHand);
    bool isHovered() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_label;
    DesignColor m_color;
    PointingHandHover *m_hover = nullptr;
};
