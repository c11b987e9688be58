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

Q_SIGNALS:
    void secretVisibleChanged(bool visible);

private:
    bool m_secretVisible = false;
};
