/*
 * A RoundedPanel with a corner radius of 999 that holds a single caption label, padded 6 on each
 * side and 1 above and below.
 */
#include "ui/settings/providers/CapsuleBadge.h"

#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>

CapsuleBadge::CapsuleBadge(const QString &text, const DesignColor &fill, const DesignColor &textColor,
                           QWidget *parent)
    : RoundedPanel(999, parent)
    , m_label(new StyledLabel(text, TextStyle::caption(), textColor))
{
    setFill(fill);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 6, 1);
    layout->addWidget(m_label);
    // A fixed size policy stops layouts from stretching the capsule beyond its text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CapsuleBadge::text() const
{
    return m_label->text();
}
