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
// always in view. The sheet is as tall as its form (at least its first height), up to the height of
// its screen, so that the tester's button is in view without scrolling; only a form taller than that
// scrolls. The user does not resize it. No button is a default button; Escape and the header's close
// button reject the sheet. A failure is shown in an "Error" alert and the sheet stays open with
// everything entered.
class ProviderSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentPadding = 16;
    static constexpr QSize initialSize{420, 540};

    SheetHeaderView *header() const { return m_header; }
    // Test seam: saveButton(), for tests that click and read it as a user would.
    ProminentButton *saveButton() const { return m_saveButton; }
    // The scrolling part: every section and the tester.
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // Null while no test is offered.
    ApiConnectionTester *tester() const;
    // Test seam: errorAlert(), for tests that click and read it as a user would.
    // The error alert while it is open.
    QMessageBox *errorAlert() const;

    virtual bool canSave() const = 0;
    // Return in a field: saves when the sheet can be saved, otherwise does nothing.
    void submit();

    void setVisible(bool visible) override;

protected:
    ProviderSheet(const QString &title, const QString &saveTitle, QWidget *parent);

    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    // Takes the height the form asks for, within the first height and the screen, and stays on the screen.
    void fitToForm();

    SheetHeaderView *m_header;
    QVBoxLayout *m_form;
    QWidget *m_testerSlot;
    QWidget *m_formWidget;
    QScrollArea *m_scrollArea;
    QWidget *m_saveRow;
    bool m_fitDue = false;
    QPointer<ApiConnectionTester> m_tester;
    ProminentButton *m_saveButton;
    QPointer<QMessageBox> m_errorAlert;
    bool m_saveAllowed = true;
    bool m_saving = false;
};
