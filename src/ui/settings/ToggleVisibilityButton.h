#pragma once

#include "ui/design/IconButton.h"

// The eye inside a secret's entry: "eye" while the secret is hidden, "eye.slash" while it is shown.
// A click flips the flag and reports it.
class ToggleVisibilityButton : public IconButton {
    Q_OBJECT
public:
    explicit ToggleVisibilityButton(QWidget *parent = nullptr);

    bool isSecretVisible() const { return m_secretVisible; }
    void setSecretVisible(bool visible);
    // What the secret is ("API key"): screen readers hear "Show API key" or "Hide API key".
    void setSubject(const QString &subject);

Q_SIGNALS:
    void secretVisibleChanged(bool visible);

private:
    void refreshName();

    QString m_subject;
    bool m_secretVisible = false;
};
