#pragma once

#include "ui/settings/FormField.h"

class TextInputField;
class ToggleVisibilityButton;

// The "API Key" entry of the provider sheets: masked until the eye is clicked, with a clear button.
// The key is never put into a tool tip or an accessible name.
class ApiKeyField : public FormField {
    Q_OBJECT
public:
    static inline const QString placeholder = QStringLiteral("sk-...");

    explicit ApiKeyField(QWidget *parent = nullptr);

    TextInputField *input() const { return m_input; }
    // Test seam: visibilityButton(), for tests that click and read it as a user would.
    ToggleVisibilityButton *visibilityButton() const { return m_visibility; }
    QString key() const;
    void setKey(const QString &key);

Q_SIGNALS:
    void keyChanged(const QString &key);
    // Return or Enter in the entry.
    void submitted();

private:
    TextInputField *m_input;
    ToggleVisibilityButton *m_visibility;
};
