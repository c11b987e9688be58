#pragma once

#include "ui/settings/SettingsSheet.h"

#include <QPointer>

#include <functional>
#include <optional>

class ApiConnectionTester;
class ProminentButton;
class QMessageBox;
class QVBoxLayout;

// The frame shared by the add and edit provider sheets: a settings sheet whose scrolling form ends in an
// optional connection tester, with the full-width confirming button under it, always in view. The sheet
// is as tall as its form (at least its first height), as far as its screen has room, so that the tester's
// button is in view without scrolling. No button is a default button. A failure is shown in an "Error"
// alert and the sheet stays open with everything entered; the confirming button keeps the keyboard while
// a save waits.
class ProviderSheet : public SettingsSheet {
    Q_OBJECT
public:
    static constexpr int contentPadding = 16;
    static constexpr QSize initialSize{420, 540};

    // Test seam: saveButton(), for tests that click and read it as a user would.
    ProminentButton *saveButton() const { return m_saveButton; }
    // Null while no test is offered.
    ApiConnectionTester *tester() const;
    // Test seam: errorAlert(), for tests that click and read it as a user would.
    // The error alert while it is open.
    QMessageBox *errorAlert() const;

    virtual bool canSave() const = 0;
    // Return in a field: saves when the sheet can be saved, otherwise does nothing.
    void submit();

protected:
    ProviderSheet(const QString &title, const QString &saveTitle, QWidget *parent);

    // Appends a section to the form, above the tester and the confirming button.
    void addSection(QWidget *section);
    // Places a fresh tester with these values, updates the placed one, or removes it.
    void placeTester(bool placed, const QString &apiKey, const QString &baseURL, const QString &model);
    void setSaveEnabled(bool enabled);
    // While a save waits for the store (and the keyring), the confirming button stays disabled.
    void setSaving(bool saving);
    // The completion of a save through the store: closes the sheet, or shows prefix and the failure
    // (with key masked) and stays open.
    std::function<void(const std::optional<QString> &)> saveCompletion(const QString &prefix, const QString &key);
    void showError(const QString &message);
    virtual void save() = 0;

private:
    QVBoxLayout *m_form;
    QWidget *m_testerSlot;
    QPointer<ApiConnectionTester> m_tester;
    ProminentButton *m_saveButton;
    QPointer<QMessageBox> m_errorAlert;
    bool m_saveAllowed = true;
    bool m_saving = false;
};
