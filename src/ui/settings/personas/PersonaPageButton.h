#pragma once

#include "ui/design/DesignColor.h"

#include <QAbstractButton>

// A plain full-width button of the personas page: its title on the left in the secondary colour, a
// small symbol on the right, the pointing hand under the pointer. The page puts it on the settings card
// look.
class PersonaPageButton : public QAbstractButton {
    Q_OBJECT
public:
    PersonaPageButton(const QString &title, const QString &symbol, const DesignColor &symbolColor,
                      const QString &toolTip, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    DesignColor m_symbolColor;
};
