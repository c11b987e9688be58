#pragma once

#include "ui/settings/RoundedPanel.h"

class StyledLabel;

// A short word on a capsule ("Custom", "Active") in the caption font.
class CapsuleBadge : public RoundedPanel {
    Q_OBJECT
public:
    CapsuleBadge(const QString &text, const DesignColor &fill, const DesignColor &textColor,
                 QWidget *parent = nullptr);

    QString text() const;

private:
    StyledLabel *m_label;
};
