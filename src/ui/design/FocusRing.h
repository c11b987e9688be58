#pragma once

#include <QWidget>

// A focus ring over a widget that cannot draw one itself because its children cover it (a scroll area,
// whose viewport fills it): a transparent child on top, which the pointer passes through, drawing a ring
// along the widget's edges while the widget has the keyboard. Only the ring's strip is drawn again when
// the focus comes or goes. Screen readers do not see it.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Gives target a ring; it lives as long as target.
    static FocusRing *install(QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusRing(QWidget *target);
    void repaintRing();

    QWidget *m_target;
};
