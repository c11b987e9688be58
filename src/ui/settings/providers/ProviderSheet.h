#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class ApiConnectionTester;
class ProminentButton;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class SheetHeaderView;

// The frame shared by the add and edit provider sheets: a window-modal dialog with the sheet header,
// a scrolling form with an optional connection tester, and under it the full-width confirming button,
// always in view. No button is
// a default button; Escape and the header's close button reject the sheet. A failure is shown in an
// "Error" alert and the sheet stays open with everything entered.
class ProviderSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentPadding = 16;

    SheetHeaderView *header() const { return m_header; }
    ProminentButton *saveButton() const { return m_saveButton; }
    // The scrolling part: every section and the tester.
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // Null while no test is offered.
    ApiConnectionTester *tester() const;
    // The error alert while it is open.
    QMessageBox *errorAlert() const;

    virtual bool canSave() const = 0;
    // Return in a field: saves when the sheet can be saved, otherwise does nothing.
    void submit();

protected:
    ProviderSheet(const QString &title, const QString &saveTitle, QWidget *parent);

    bool focusNextPrevChild(bool next) override;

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
    SheetHeaderView *m_header;
    QVBoxLayout *m_form;
    QWidget *m_testerSlot;
    QScrollArea *m_scrollArea;
    QPointer<ApiConnectionTester> m_tester;
    ProminentButton *m_saveButton;
    QPointer<QMessageBox> m_errorAlert;
    bool m_saveAllowed = true;
    bool m_saving = false;
};
