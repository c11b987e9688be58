#pragma once

#include "ui/design/DesignColor.h"

#include <QAbstractButton>

class PointingHandHover;

// A small plain button of a library row: a symbol and a caption on a rounded fill, with label and fill
// colours of their own while the pointer is over it (and the pointing-hand cursor).
class LibraryLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Colors {
        DesignColor label;
        DesignColor hoveredLabel;
        DesignColor fill;
        DesignColor hoveredFill;
    };

    LibraryLinkButton(const QString &symbol, const QString &text, Colors colors, QWidget *parent = nullptr);

    bool isHovered() const;
    DesignColor labelColor() const;
    DesignColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Colors m_colors;
    PointingHandHover *m_hover;
};
