/*
 * An icon button whose click flips a secret-visible flag. The flag picks both the symbol and the
 * accessible name, and each real change is reported through secretVisibleChanged.
 */
#include "ui/settings/ToggleVisibilityButton.h"

ToggleVisibilityButton::ToggleVisibilityButton(QWidget *parent)
    : IconButton(QStringLiteral("eye"), 12, parent)
{
    setSymbolOpacity(0.7);
    refreshName();
    connect(this, &QAbstractButton::clicked, this, [this] { setSecretVisible(!m_secretVisible); });
}

void ToggleVisibilityButton::setSecretVisible(bool visible)
{
    // Setting the same value changes nothing and emits nothing, so a listener that sets it back
    // cannot cause a loop.
    if (m_secretVisible == visible)
        return;
    m_secretVisible = visible;
    setSymbol(visible ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    refreshName();
    Q_EMIT secretVisibleChanged(visible);
}

void ToggleVisibilityButton::setSubject(const QString &subject)
{
    m_subject = subject;
    refreshName();
}

void ToggleVisibilityButton::refreshName()
{
    // The name says what a click will do: "Show" while the secret is hidden, "Hide" while it is
    // shown. Without a subject, the verb stands alone.
    const QString verb = m_secretVisible ? QStringLiteral("Hide") : QStringLiteral("Show");
    setAccessibleName(m_subject.isEmpty() ? verb : verb + QLatin1Char(' ') + m_subject);
}
