#include "ui/settings/ToggleVisibilityButton.h"

ToggleVisibilityButton::ToggleVisibilityButton(QWidget *parent)
    : IconButton(QStringLiteral("eye"), 12, parent)
{
    setSymbolOpacity(0.7);
    setAccessibleName(QStringLiteral("Show"));
    connect(this, &QAbstractButton::clicked, this, [this] { setSecretVisible(!m_secretVisible); });
}

void ToggleVisibilityButton::setSecretVisible(bool visible)
{
    if (m_secretVisible == visible)
        return;
    m_secretVisible = visible;
    setSymbol(visible ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    setAccessibleName(visible ? QStringLiteral("Hide") : QStringLiteral("Show"));
    Q_EMIT secretVisibleChanged(visible);
}
