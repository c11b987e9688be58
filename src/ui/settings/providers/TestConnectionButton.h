#pragma once

#include <QAbstractButton>

class PointingHandHover;
class QVariantAnimation;

// The connection tester's button: "Test Connection" on a soft gray rounded field, with a refresh
// symbol at its right end, or a spinner while a test runs. Disabled while its test runs, it keeps the
// keyboard (Qt would hand it on, in a sheet to its Close button, which the next Space would press).
class TestConnectionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TestConnectionButton(QWidget *parent = nullptr);

    // Test seam: the spinner shows while a test runs.
    bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    bool isHovered() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSpinner(QPainter &painter, const QRectF &box) const;

    bool m_spinning = false;
    PointingHandHover *m_hover;
    QVariantAnimation *m_spin;
};
