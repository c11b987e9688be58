#pragma once

#include <QAbstractButton>

// One tab of the selector: its title over a rounded fill and outline, accent-tinted while selected and
// gray while the pointer is over the other tab. It never takes focus (the search field keeps it) and
// leaves the cursor alone; the selector sets whether it is selected.
class SelectorTabButton : public QAbstractButton {
    Q_OBJECT
public:
    SelectorTabButton(const QString &title, QWidget *parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
};
