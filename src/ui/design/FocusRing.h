#pragma once

#include <QWidget>

// A focus ring over a widget that cannot draw one itself because its children cover it (a scroll area,
// whose viewport fills it): a transparent child on top, which the pointer passes through, shown only while
// the widget has the keyboard and drawing a ring along its edges. Hidden otherwise, it adds nothing to the
// widget's paints.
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

    QWidget *m_target;
};
