/*
 * Builds the card that shows the current persona: a header with the elided name and an "Active"
 * badge, then either the read-only prompt with its caption or the italic "No system prompt set"
 * label. The constructor builds and lays out the widgets and ends with refresh(), which copies
 * m_persona into the name, the prompt text, the visibility of the two prompt parts and the
 * accessible name. setPersona() runs refresh() again only when the persona differs. The badge's
 * clear button writes to the PersonaManager, clearing and saving the selection, and leaves the
 * card itself as it is.
 */
#include "ui/settings/personas/SelectedPersonaCard.h"

#include "engine/PersonaManager.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/FocusRing.h"
#include "ui/design/IconButton.h"
#include "ui/design/OverlayScrollBarStyle.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

// The PersonaManager is held by reference, so it must outlive the card; m_clear is built here
// because makeBadge() uses it.
SelectedPersonaCard::SelectedPersonaCard(const Persona &persona, PersonaManager &personaManager, QWidget *parent)
    : RoundedPanel(8, parent)
    , m_persona(persona)
    , m_personaManager(personaManager)
    , m_name(new ElidedLabel(DesignSystem::Colors::primary))
    , m_clear(new IconButton(QStringLiteral("xmark"), 10))
    , m_promptArea(new QWidget)
    , m_prompt(new QPlainTextEdit)
    , m_noPrompt(new StyledLabel(QStringLiteral("No system prompt set"), TextStyle::body(),
                                 DesignSystem::Colors::secondary))
{
    setFill(DesignSystem::Colors::gray.opacity(0.1));
    setStroke(DesignSystem::Colors::gray.opacity(0.25));
    m_name->setFont(TextStyle::headline());

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_name, 1);
    header->addWidget(makeBadge());

    auto *caption = new StyledLabel(QStringLiteral("System Prompt:"), TextStyle::weighted(TextStyle::caption(), QFont::Medium),
                                    DesignSystem::Colors::secondary);
    // Read-only but selectable by mouse and keyboard, so the prompt can be copied and not changed.
    m_prompt->setReadOnly(true);
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setFont(TextStyle::body());
    m_prompt->setAccessibleName(QStringLiteral("System Prompt"));
    m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport and a transparent Base let the panel's own fill show behind the text.
    m_prompt->viewport()->setAutoFillBackground(false);
    QPalette p = m_prompt->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    // The text colour is resolved against the edit's own palette before it is set.
    p.setColor(QPalette::Text, DesignSystem::Colors::primary.resolve(p));
    m_prompt->setPalette(p);
    // With no document margin the prompt's first line starts flush with the caption above it.
    m_prompt->document()->setDocumentMargin(0);
    OverlayScrollBarStyle::apply(m_prompt->verticalScrollBar());
    // Frameless, it shows the keyboard with a ring over it.
    FocusRing::install(m_prompt);
    auto *promptLayout = new QVBoxLayout(m_promptArea);
    promptLayout->setContentsMargins(0, 0, 0, 0);
    promptLayout->setSpacing(int(DesignSystem::Spacing::xs));
    promptLayout->addWidget(caption);
    promptLayout->addWidget(m_prompt, 1);

    QFont italic = TextStyle::body();
    italic.setItalic(true);
    m_noPrompt->setFont(italic);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addLayout(header);
    layout->addWidget(m_promptArea, 1);
    // The label keeps its natural size at the top left, and the stretch below takes the spare
    // height while the prompt area is hidden.
    layout->addWidget(m_noPrompt, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addStretch();
    refresh();
}

QWidget *SelectedPersonaCard::makeBadge()
{
    auto *badge = new RoundedPanel(999);
    badge->setFill(DesignSystem::Colors::success.opacity(0.6));
    badge->setFixedHeight(20);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_clear->setColors(DesignSystem::Colors::primary, DesignSystem::Colors::primary);
    m_clear->setSymbolOpacity(0.7 * 0.8);
    m_clear->setToolTip(QStringLiteral("Clear this persona"));
    m_clear->setAccessibleName(QStringLiteral("Clear this persona"));
    // The card is not changed here; whatever follows the store's selection must hide or update it.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_personaManager.setSelectedPersona(std::nullopt);
        m_personaManager.saveSelectedPersona();
    });
    auto *layout = new QHBoxLayout(badge);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(int(DesignSystem::Spacing::xs));
    layout->addWidget(new StyledLabel(QStringLiteral("Active"), TextStyle::weighted(TextStyle::caption(), QFont::Medium),
                                      DesignSystem::Colors::primary));
    layout->addWidget(m_clear);
    return badge;
}

void SelectedPersonaCard::setPersona(const Persona &persona)
{
    // An equal persona returns early, so nothing is reset in the views.
    if (m_persona == persona)
        return;
    m_persona = persona;
    refresh();
}

void SelectedPersonaCard::refresh()
{
    m_name->setText(m_persona.name);
    // Any character counts: a prompt of spaces is still shown.
    const bool hasPrompt = !m_persona.prompt.isEmpty();
    // setPlainText resets the scroll position and any text selection, so it runs only when the
    // text really changed.
    if (m_prompt->toPlainText() != m_persona.prompt)
        m_prompt->setPlainText(m_persona.prompt);
    // Exactly one of the prompt area and the no-prompt label is visible at a time.
    m_promptArea->setVisible(hasPrompt);
    m_noPrompt->setVisible(!hasPrompt);
    setAccessibleName(m_persona.name);
    setAccessibleDescription(QStringLiteral("Active persona"));
}
