/*
 * Builds the persona row of the summary card and appends an icon button to it. refresh() keeps the
 * name label and the button in step with m_persona: a persona shows its name and the button, none
 * shows "None" and hides the button.
 */
#include "ui/chat/PersonaInfoCard.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/IconButton.h"

#include <QLayout>

PersonaInfoCard::PersonaInfoCard(QWidget *parent)
    : SummaryCard(parent)
{
    setObjectName(QStringLiteral("personaInfoCard"));
    QWidget *row = addRow(QStringLiteral("Persona:"), m_name);
    m_clear = new IconButton(QStringLiteral("xmark.circle.fill"), 12, row);
    m_clear->setToolTip(QStringLiteral("Clear persona"));
    m_clear->setAccessibleName(QStringLiteral("Clear persona"));
    m_clear->setHoverFade(DesignSystem::milliseconds(DesignSystem::Duration::hover));
    m_clear->setPressedOpacity(0.7);
    m_clear->setObjectName(QStringLiteral("clearPersonaButton"));
    row->layout()->addWidget(m_clear);
    connect(m_clear, &IconButton::clicked, this, &PersonaInfoCard::clearRequested);
    refresh();
}

void PersonaInfoCard::setPersona(const std::optional<Persona> &persona)
{
    m_persona = persona;
    refresh();
}

QString PersonaInfoCard::personaText() const
{
    return m_name->text();
}

bool PersonaInfoCard::showsClearButton() const
{
    // isHidden reports the button's own hide flag, so the answer holds even while the card itself
    // is not shown.
    return !m_clear->isHidden();
}

void PersonaInfoCard::refresh()
{
    m_name->setText(m_persona ? m_persona->name : QStringLiteral("None"));
    m_clear->setVisible(m_persona.has_value());
}
