#pragma once

#include "ui/design/DesignColor.h"

#include <QAbstractButton>
#include <QUrl>

class PointingHandHover;

// A borderless link: a small symbol and a caption, in one colour, or the hover colour while the
// pointer is over it. A click opens its web address (http or https only) in the default browser, or says
// beside it that no program could.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString &symbol, const QString &text, const DesignColor &color, const DesignColor &hoverColor,
               QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    bool isHovered() const;
    QColor currentColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    DesignColor m_color;
    DesignColor m_hoverColor;
    QUrl m_url;
    PointingHandHover *m_hover;
};
