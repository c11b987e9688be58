#pragma once

#include "ui/settings/RoundedPanel.h"

class TextInputField;

// Shown when the chosen template is already configured: a note and the name of the new instance.
// An emptied name field shows the template's name as its prompt.
class DuplicateProviderInfoPanel : public RoundedPanel {
    Q_OBJECT
public:
    static inline const QString noticeText = QStringLiteral(
        "This provider type is already configured. You can add another instance with a unique name.");

    explicit DuplicateProviderInfoPanel(QWidget *parent = nullptr);

    // Test seam: nameInput(), for tests that click and read it as a user would.
    TextInputField *nameInput() const { return m_name; }
    QString suggestedProviderName() const;
    void setSuggestedProviderName(const QString &name);
    void setSelectedProviderType(const QString &type);

Q_SIGNALS:
    void suggestedProviderNameChanged(const QString &name);
    // Return or Enter in the name entry.
    void submitted();

private:
    void refreshPlaceholder();

    TextInputField *m_name;
    QString m_selectedProviderType;
};
