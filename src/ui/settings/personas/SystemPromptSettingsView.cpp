/*
 * Builds and runs the personas page: two button cards, the current persona's card or the
 * no-persona card, the list of personas and an explanation, all inside one scroll area. refresh()
 * reads the personas and the selection from the PersonaManager and sets which cards show, the hint
 * text and the list contents. It runs at construction and on every personasChanged or
 * selectedPersonaChanged, so the page's actions only write to the store and never update the
 * widgets themselves. Rows come from makeRow(), whose signals look the persona up by id before
 * selecting, editing or confirming a deletion. The editor sheet and the two alerts are tracked
 * through QPointers and isOpen(), so at most one of each is open at a time.
 */
#include "ui/settings/personas/SystemPromptSettingsView.h"

#include "engine/PersonaManager.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/OverlayScrollBarStyle.h"
#include "ui/settings/DeleteConfirmation.h"
#include "ui/settings/SaveFailureAlert.h"
#include "ui/settings/FormField.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/RoundedPanel.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/personas/PersonaEditView.h"
#include "ui/settings/personas/PersonaListView.h"
#include "ui/settings/personas/PersonaPageButton.h"
#include "ui/settings/personas/PersonaRowView.h"
#include "ui/settings/personas/SelectedPersonaCard.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The selected card and the no-persona card share this fixed height, so switching between them
// does not move the list below.
constexpr int cardHeight = 150;

// A sheet or alert that has closed may wait a moment for its deletion: it no longer counts.
bool isOpen(const QWidget *presentation)
{
    // A QPointer turns null once its widget is deleted; the visibility check covers the time
    // between closing and the deferred deletion.
    return presentation && presentation->isVisible();
}

Persona blankPersona()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A fresh id, an empty name and prompt, and both timestamps set to the same current UTC time.
    return Persona{QUuid::createUuid(), QString(), QString(), now, now};
}

}

SystemPromptSettingsView::SystemPromptSettingsView(PersonaManager &personaManager, int contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_personaManager(personaManager)
    , m_contentPadding(contentPadding)
    , m_addButton(new PersonaPageButton(QStringLiteral("Add persona"), QStringLiteral("plus.circle.fill"),
                                        DesignSystem::Colors::accent, QStringLiteral("Create new persona")))
    , m_clearButton(new PersonaPageButton(QStringLiteral("Clear selected persona"),
                                          QStringLiteral("xmark.circle.fill"), DesignSystem::Colors::secondary,
                                          QStringLiteral("Clear persona selection - no system prompt will be used")))
    , m_list(new PersonaListView([this](const Persona &persona) { return makeRow(persona); }))
{
    connect(m_addButton, &QAbstractButton::clicked, this, &SystemPromptSettingsView::addPersona);
    // The last persona deleted: the keyboard goes to the button that adds one.
    connect(m_list, &PersonaListView::focusLeft, m_addButton, [this] { m_addButton->setFocus(Qt::OtherFocusReason); });
    connect(m_clearButton, &QAbstractButton::clicked, this, &SystemPromptSettingsView::clearSelection);
    m_clearCard = new MaterialCard(m_clearButton);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(int(DesignSystem::Spacing::small));
    buttons->addWidget(new MaterialCard(m_addButton), 1);
    buttons->addWidget(m_clearCard, 1);

    // Built on an empty Persona; refresh() at the end of the constructor fills it when a persona
    // is selected.
    m_selectedCard = new SelectedPersonaCard(Persona{}, m_personaManager);
    m_selectedCard->setFixedHeight(cardHeight);
    m_noPersonaCard = makeNoPersonaCard();

    auto *current = new QWidget;
    auto *currentLayout = new QVBoxLayout(current);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    currentLayout->setSpacing(int(DesignSystem::Spacing::medium));
    currentLayout->addLayout(buttons);
    currentLayout->addWidget(m_selectedCard);
    currentLayout->addWidget(m_noPersonaCard);
    auto *personas = new FormField(QStringLiteral("Personas"), QStringLiteral("person.crop.circle.fill"));
    personas->addContent(current);

    auto *listPanel = new RoundedPanel(8);
    listPanel->setFill(DesignSystem::Colors::gray.opacity(0.08));
    listPanel->setStroke(DesignSystem::Colors::gray.opacity(0.35));
    auto *listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_list);
    m_list->setAccessibleName(QStringLiteral("Personas"));

    auto *about = new StyledLabel(QStringLiteral("Personas are named system prompts that provide initial instructions "
                                                 "to the language model. Create different personas for different use "
                                                 "cases or conversation styles."),
                                  TextStyle::caption(), DesignSystem::Colors::secondary);
    about->setWordWrap(true);
    about->setContentsMargins(8, 0, 8, 0);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(int(DesignSystem::Spacing::large));
    contentLayout->addWidget(personas);
    contentLayout->addWidget(listPanel);
    contentLayout->addWidget(about);
    contentLayout->addStretch();

    // The page scrolls as a whole when the window is shorter than it.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus, so Tab moves straight between the page's own controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content follows the viewport's width and there is no horizontal bar, so the explanation
    // wraps.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBarStyle::apply(scroll->verticalScrollBar());
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&m_personaManager, &PersonaManager::personasChanged, this, &SystemPromptSettingsView::refresh);
    connect(&m_personaManager, &PersonaManager::selectedPersonaChanged, this, &SystemPromptSettingsView::refresh);
    // The editor tells of its own failures; those of the page's other changes are told here.
    connect(&m_personaManager, &PersonaManager::saveFailed, this, [this](const QString &reason) {
        // Shown only while the page is visible, the editor is not open and no failure alert is
        // already up; a failure arriving while one is shown is dropped.
        if (isVisible() && !isOpen(m_editor) && !isOpen(m_saveFailureAlert))
            m_saveFailureAlert = SaveFailureAlert::open(window(), reason);
    });
    // Initial sync with the store, also filling the selected card and the hint.
    refresh();
}

QWidget *SystemPromptSettingsView::makeNoPersonaCard()
{
    auto *card = new RoundedPanel(8);
    card->setFill(DesignSystem::Colors::gray.opacity(0.08));
    card->setStroke(DesignSystem::Colors::gray.opacity(0.35));
    card->setFixedHeight(cardHeight);

    auto *badge = new RoundedPanel(999);
    badge->setFill(DesignSystem::Colors::gray.opacity(0.6));
    badge->setFixedHeight(20);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(4, 0, 4, 0);
    badgeLayout->addWidget(new StyledLabel(QStringLiteral("Inactive"),
                                           TextStyle::weighted(TextStyle::caption(), QFont::Medium),
                                           DesignSystem::Colors::primary));
    auto *header = new QHBoxLayout;
    header->addWidget(new StyledLabel(QStringLiteral("No Persona Selected"), TextStyle::headline(),
                                      DesignSystem::Colors::secondary));
    header->addStretch();
    header->addWidget(badge);

    auto *behavior = new StyledLabel(QStringLiteral("Using default model behavior"), TextStyle::body(),
                                     DesignSystem::Colors::secondary);
    behavior->setAlignment(Qt::AlignHCenter);
    // Its text is set in refresh(), since it depends on whether any persona exists.
    m_noPersonaHint = new StyledLabel(QString(), TextStyle::caption(), DesignSystem::Colors::secondary);
    m_noPersonaHint->setAlignment(Qt::AlignHCenter);
    m_noPersonaHint->setWordWrap(true);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(int(DesignSystem::Spacing::xs));
    middle->addStretch();
    middle->addWidget(behavior);
    middle->addWidget(m_noPersonaHint);
    middle->addStretch();

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addLayout(header);
    layout->addLayout(middle, 1);
    return card;
}

PersonaRowView *SystemPromptSettingsView::makeRow(const Persona &persona)
{
    const QUuid id = persona.id;
    const std::optional<Persona> selected = m_personaManager.selectedPersona();
    // The row starts selected only when its id matches the store's current selection.
    auto *row = new PersonaRowView(persona, selected && selected->id == id);
    // The actions look the persona up again: the row outlives the record it was built with.
    const auto act = [this, id](void (SystemPromptSettingsView::*action)(const Persona &)) {
        return [this, id, action] {
            // The current record is used, so changes made after the row was built reach the
            // action.
            const QList<Persona> personas = m_personaManager.personas();
            const auto found = std::find_if(personas.cbegin(), personas.cend(),
                                            [&id](const Persona &p) { return p.id == id; });
            if (found != personas.cend())
                (this->*action)(*found);
        };
    };
    connect(row, &PersonaRowView::selectRequested, this, act(&SystemPromptSettingsView::selectPersona));
    connect(row, &PersonaRowView::editRequested, this, act(&SystemPromptSettingsView::editPersona));
    connect(row, &PersonaRowView::deleteRequested, this, act(&SystemPromptSettingsView::confirmDelete));
    return row;
}

void SystemPromptSettingsView::refresh()
{
    const QList<Persona> personas = m_personaManager.personas();
    const std::optional<Persona> selected = m_personaManager.selectedPersona();
    // The clear button and the selected card show only with a selection, the no-persona card only
    // without one.
    m_clearCard->setVisible(selected.has_value());
    m_selectedCard->setVisible(selected.has_value());
    if (selected)
        m_selectedCard->setPersona(*selected);
    m_noPersonaCard->setVisible(!selected);
    // With no personas the hint points to the add button above, otherwise to the list below.
    m_noPersonaHint->setText(personas.isEmpty()
                                 ? QStringLiteral("Create a persona above to customize how the model responds")
                                 : QStringLiteral("Choose a persona below to customize how the model responds"));
    m_list->setPersonas(personas, selected ? std::optional(selected->id) : std::nullopt);
}

PersonaEditView *SystemPromptSettingsView::editorSheet() const
{
    // Null both when the sheet was never opened and when it has closed but is not yet deleted.
    return isOpen(m_editor) ? m_editor.data() : nullptr;
}

QMessageBox *SystemPromptSettingsView::deleteAlert() const
{
    return isOpen(m_deleteAlert) ? m_deleteAlert.data() : nullptr;
}

QMessageBox *SystemPromptSettingsView::saveFailureAlert() const
{
    return isOpen(m_saveFailureAlert) ? m_saveFailureAlert.data() : nullptr;
}

void SystemPromptSettingsView::addPersona()
{
    editPersona(blankPersona());
}

void SystemPromptSettingsView::editPersona(const Persona &persona)
{
    // A second edit or add request while the sheet is open is ignored.
    if (isOpen(m_editor))
        return;
    // Parented to the window, and opened window-modal through open() rather than exec().
    auto *sheet = new PersonaEditView(m_personaManager, persona, m_contentPadding, window());
    // The closed sheet deletes itself; m_editor then turns null through the QPointer.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_editor = sheet;
    sheet->open();
}

void SystemPromptSettingsView::selectPersona(const Persona &persona)
{
    // Choosing the current persona again keeps it and stores it again.
    m_personaManager.setSelectedPersona(persona);
    // The selection is saved right after it is set; a failure comes back through saveFailed.
    m_personaManager.saveSelectedPersona();
}

void SystemPromptSettingsView::clearSelection()
{
    // The same path as the selected card's clear button: set to none, then save.
    m_personaManager.setSelectedPersona(std::nullopt);
    m_personaManager.saveSelectedPersona();
}

void SystemPromptSettingsView::confirmDelete(const Persona &persona)
{
    if (isOpen(m_deleteAlert))
        return;
    // The persona is kept in a member read when the deletion is confirmed; no second alert can
    // open meanwhile, so it stays the one named in the text.
    m_personaToDelete = persona;
    m_deleteAlert = DeleteConfirmation::open(window(), QStringLiteral("Delete Persona"),
                                             QStringLiteral("Are you sure you want to delete the persona '")
                                                 + persona.name + QStringLiteral("'? This action cannot be undone."),
                                             [this] {
                                                 // Deletes only when a persona was recorded.
                                                 if (m_personaToDelete)
                                                     m_personaManager.deletePersona(*m_personaToDelete);
                                             });
}
