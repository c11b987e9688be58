/*
 * Builds the sheet's form, a name field and a prompt editor in a card, with Cancel and the save
 * button in a bar below it, then checks and stores the persona on save. The save button's enabled
 * state follows canSave() on each name change. savePersona() checks the trimmed name against the
 * reserved word and against the manager's other personas, then asks the manager to add or update,
 * and closes only when that succeeds. Each refusal or failure replaces any earlier alert with a
 * new window-modal one.
 */
#include "ui/settings/personas/PersonaEditView.h"

#include "engine/PersonaManager.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/FormField.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/personas/NativeTextEditor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Compared with the trimmed, lowered name, so "None", "NONE" and " none " are all refused.
const QString reservedName = QStringLiteral("none");

}

// The base initializer runs before m_persona exists, so the title uses the static isEditing on the
// argument. m_save's initializer may call the member isEditing() because m_persona is declared
// before m_save.
PersonaEditView::PersonaEditView(PersonaManager &personaManager, const std::optional<Persona> &persona,
                                 int contentPadding, QWidget *parent)
    : SettingsSheet(isEditing(persona) ? QStringLiteral("Edit Persona") : QStringLiteral("New Persona"), contentPadding,
                    QSize(500, 480), parent)
    , m_personaManager(personaManager)
    , m_persona(persona)
    , m_name(new TextInputField(QStringLiteral("Enter persona name...")))
    , m_prompt(new NativeTextEditor)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_save(new ProminentButton(isEditing() ? QStringLiteral("Save Changes") : QStringLiteral("Create Persona")))
{
    m_name->lineEdit()->setAccessibleName(QStringLiteral("Persona Name"));
    connect(m_name, &TextInputField::submitted, this, [this] {
        // Return in a blank name field does nothing, rather than raising the empty-name alert.
        if (canSave())
            savePersona();
    });
    m_name->addClearButton();
    auto *nameField = new FormField(QStringLiteral("Persona Name"), QStringLiteral("person.crop.circle"));
    nameField->addContent(m_name);
    auto *promptField = new FormField(QStringLiteral("System Prompt"), QStringLiteral("text.bubble"));
    promptField->addContent(makePromptBox());

    // Escape belongs to the header: it closes the sheet like "Cancel".
    m_cancel->setAutoDefault(false);
    m_cancel->setToolTip(QStringLiteral("Esc"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Neither button is auto-default, so Return in a field never clicks Cancel or Save through the
    // dialog's default-button handling.
    m_save->setAutoDefault(false);
    m_save->setToolTip(QStringLiteral("Ctrl+Return"));
    connect(m_save, &QPushButton::clicked, this, &PersonaEditView::savePersona);
    // Ctrl with either Return or the keypad's Enter. The window context lets them fire while the
    // prompt editor has the keyboard, where a plain Return adds a line.
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Same guard as the button: a blank name makes the shortcut do nothing.
            if (m_save->isEnabled())
                savePersona();
        });
    }
    // The actions stay in view under the scrolling form.
    auto *actions = new QWidget;
    auto *buttons = new QHBoxLayout(actions);
    // A 10-point gap above the buttons; the sides and bottom match the content padding.
    buttons->setContentsMargins(contentPadding, 10, contentPadding, contentPadding);
    buttons->setSpacing(int(DesignSystem::Spacing::medium));
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_save);

    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(contentPadding, 0, contentPadding, 0);
    formLayout->setSpacing(int(DesignSystem::Spacing::large));
    formLayout->addWidget(nameField);
    formLayout->addWidget(promptField);
    formLayout->addStretch();

    setContent(form, actions, int(DesignSystem::Spacing::large));
    setLeastSize(QSize(500, 400));

    // The sheet starts from the persona, or empty for a new one.
    if (m_persona) {
        m_name->setText(m_persona->name);
        m_prompt->setText(m_persona->prompt);
    }
    // Set once after the initial fill, then kept current by the connection below on each name
    // change.
    m_save->setEnabled(canSave());
    connect(m_name, &TextInputField::textChanged, this, [this] { m_save->setEnabled(canSave()); });
    m_name->setFocus();
}

QWidget *PersonaEditView::makePromptBox()
{
    m_prompt->setAccessibleName(QStringLiteral("System Prompt"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::base));
    layout->addWidget(m_prompt);
    auto *box = new MaterialCard(content);
    // Between 200 and 300 high, the editor inside it less the padding.
    box->setMinimumHeight(200);
    box->setMaximumHeight(300);
    // Expanding lets the card grow with the sheet, but only within the 200 to 300 bounds above.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return box;
}

bool PersonaEditView::isEditing() const
{
    return isEditing(m_persona);
}

bool PersonaEditView::isEditing(const std::optional<Persona> &persona)
{
    // An engaged optional with an empty name still counts as new: the sheet then says "New
    // Persona" and adds rather than updates.
    return persona && !persona->name.isEmpty();
}

QString PersonaEditView::title() const
{
    return isEditing() ? QStringLiteral("Edit Persona") : QStringLiteral("New Persona");
}

QString PersonaEditView::name() const
{
    return m_name->text();
}

QString PersonaEditView::prompt() const
{
    return m_prompt->text();
}

bool PersonaEditView::canSave() const
{
    // A name of only spaces counts as empty, so the save button stays disabled for it.
    return !name().trimmed().isEmpty();
}

void PersonaEditView::savePersona()
{
    const QString trimmedName = name().trimmed();
    // Both texts are stored trimmed, whatever the fields still show.
    const QString trimmedPrompt = prompt().trimmed();
    if (trimmedName.isEmpty())
        return showAlert(QStringLiteral("Please enter a persona name."));
    if (trimmedName.toLower() == reservedName)
        return showAlert(QStringLiteral("The name 'None' is reserved and cannot be used for a persona."));
    const bool editing = isEditing();
    // An exact, case-sensitive match on the trimmed name, so "Coach" and "coach" can both exist.
    // When editing, the persona's own id is skipped, so keeping its name is allowed.
    for (const Persona &other : m_personaManager.personas()) {
        if (editing && other.id == m_persona->id)
            continue;
        if (other.name == trimmedName)
            return showAlert(QStringLiteral("A persona with this name already exists. Please choose a different name."));
    }
    // Each call reports whether the store kept the change; saveFailure() supplies the reason
    // shown.
    const bool saved = editing ? m_personaManager.updatePersona(*m_persona, trimmedName, trimmedPrompt)
                               : m_personaManager.addPersona(trimmedName, trimmedPrompt);
    // Nothing was kept: the sheet stays open with what was typed, so that it can be saved again.
    if (!saved)
        return showAlert(QStringLiteral("Failed to save persona: ") + m_personaManager.saveFailure());
    accept();
}

QMessageBox *PersonaEditView::alert() const
{
    // Null once the alert is closed: it deletes itself on close and the QPointer then reads null.
    return m_alert && m_alert->isVisible() ? m_alert.data() : nullptr;
}

void PersonaEditView::showAlert(const QString &message)
{
    // Only one alert exists at a time: an earlier one still open is destroyed first, and deleting
    // a null pointer does nothing.
    delete m_alert;
    auto *alert = new QMessageBox(QMessageBox::Warning, message, QString(), QMessageBox::NoButton, this);
    // Plain text, so a failure message from the manager is shown as it stands rather than read as
    // markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    // The single OK is both the default and the escape button, so Return and Escape both dismiss
    // it.
    QPushButton *ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    // open() shows it window-modal and returns at once; savePersona() returns right after, leaving
    // the sheet open.
    alert->open();
}
