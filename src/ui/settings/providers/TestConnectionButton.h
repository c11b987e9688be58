#pragma once

#include <QAbstractButton>

class PointingHandHover;
class QVariantAnimation;

// The connection tester's button: "Test Connection" on a soft gray rounded field, with a refresh
// symbol at its right end, or a spinner while a test runs.
class TestConnectionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TestConnectionButton(QWidget *parent = nullptr);

    bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    bool isHovered() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSpinner(QPainter &painter, const QRectF &box) const;

    bool m_spinning = false;
    PointingHandHover *m_hover;
    QVariantAnimation *m_spin;
};
