#pragma once

#include <QAbstractButton>

class PointingHandHover;

// The small round remove button in the header of an attachment tile.
class AttachmentRemoveButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AttachmentRemoveButton(QWidget *parent = nullptr);

    bool isHovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PointingHandHover *m_hover;
};
