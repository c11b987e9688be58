/*
 * Lays out the frame that the add and edit provider sheets share and runs their save flow.
 * Subclasses add form sections and place or remove the tester. The confirming button and submit
 * call save only when canSave holds and no save is waiting. saveCompletion disables the button for
 * the wait and returns a callback that re-enables it, then either accepts the dialog or shows the
 * redacted failure in an error alert.
 */
#include "ui/settings/providers/ProviderSheet.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/SecretRedaction.h"

#include <QMessageBox>
#include <QVBoxLayout>

ProviderSheet::ProviderSheet(const QString &title, const QString &saveTitle, QWidget *parent)
    : SettingsSheet(title, contentPadding, initialSize, parent)
    , m_form(new QVBoxLayout)
    , m_testerSlot(new QWidget)
    , m_saveButton(new ProminentButton(saveTitle))
{
    auto *testerLayout = new QVBoxLayout(m_testerSlot);
    testerLayout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until placeTester first places a tester.
    m_testerSlot->hide();
    // The confirming button stays in view under the scrolling form, whatever the form's length.
    auto *saveRow = new QWidget;
    auto *saveLayout = new QVBoxLayout(saveRow);
    saveLayout->setContentsMargins(contentPadding, 16, contentPadding, contentPadding);
    saveLayout->addWidget(m_saveButton);
    // Starts disabled; setSaveEnabled turns it on once the subclass allows saving.
    m_saveButton->setEnabled(false);
    m_saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Not auto-default, so Return in a form field does not press it; the fields call submit
    // instead.
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (canSave() && !m_saving)
            save();
    });

    auto *formWidget = new QWidget;
    auto *formLayout = new QVBoxLayout(formWidget);
    formLayout->setContentsMargins(contentPadding, 24, contentPadding, 8);
    formLayout->setSpacing(int(DesignSystem::Spacing::xl));
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(int(DesignSystem::Spacing::xl));
    formLayout->addLayout(m_form);
    formLayout->addWidget(m_testerSlot);
    formLayout->addStretch();

    setContent(formWidget, saveRow);
    setFollowsForm(true);
}

ApiConnectionTester *ProviderSheet::tester() const
{
    return m_tester;
}

QMessageBox *ProviderSheet::errorAlert() const
{
    return m_errorAlert;
}

void ProviderSheet::submit()
{
    if (canSave() && !m_saving)
        save();
}

void ProviderSheet::addSection(QWidget *section)
{
    m_form->addWidget(section);
}

void ProviderSheet::placeTester(bool placed, const QString &apiKey, const QString &baseURL, const QString &model)
{
    if (!placed) {
        // A test still running ends unseen: the tester is gone, its request is not.
        delete m_tester;
        m_testerSlot->hide();
        return;
    }
    if (!m_tester) {
        m_tester = new ApiConnectionTester;
        m_testerSlot->layout()->addWidget(m_tester);
    }
    // A tester already in place only gets new inputs and keeps its spot in the slot.
    m_tester->setInputs(apiKey, baseURL, model);
    m_testerSlot->show();
}

void ProviderSheet::setSaveEnabled(bool enabled)
{
    m_saveAllowed = enabled;
    // Both flags must allow it, so enabling the button during a waiting save keeps it off until
    // setSaving(false).
    m_saveButton->setEnabled(enabled && !m_saving);
}

void ProviderSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setEnabled(m_saveAllowed && !m_saving);
}

std::function<void(const std::optional<QString> &)> ProviderSheet::saveCompletion(const QString &prefix,
                                                                                   const QString &key)
{
    // The button is disabled when the completion is created, as the save starts, not when the save
    // ends.
    setSaving(true);
    return [this, prefix, key](const std::optional<QString> &failure) {
        setSaving(false);
        if (failure) {
            // The key is masked out of the failure text, because a provider's error may echo it.
            showError(prefix + SecretRedaction::redacted(*failure, key));
            return;
        }
        accept();
    };
}

void ProviderSheet::showError(const QString &message)
{
    // Only one error alert exists at a time; a previous one that is still open is deleted first.
    delete m_errorAlert;
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), QString(), QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    // Closing deletes the alert, and the QPointer makes errorAlert return null afterwards.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_errorAlert = alert;
    alert->open();
}
