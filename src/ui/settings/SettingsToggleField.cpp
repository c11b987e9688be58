/*
 * Builds the toggle card and keeps m_localIsOn, the switch and localIsOnChanged in step. A user
 * flip and boundValueChanged both go through setLocalIsOn, and only when the value differs from
 * m_localIsOn, so a value already held emits nothing. setLocalIsOn moves the switch with its
 * signals blocked, so moving it from code never re-enters the toggled handler.
 */
#include "ui/settings/SettingsToggleField.h"

#include "ui/design/DesignSystem.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/ToggleSwitch.h"

#include <QHBoxLayout>

SettingsToggleField::SettingsToggleField(const QString &title, bool isOn, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_localIsOn(isOn)
    , m_switch(new ToggleSwitch)
    , m_caption(new StyledLabel(title, TextStyle::body(), DesignSystem::Colors::secondary))
{
    m_switch->setChecked(isOn);
    m_switch->setAccessibleName(title);
    m_caption->setContentsMargins(int(DesignSystem::Spacing::tiny), 0, 0, 0);
    m_caption->setWordWrap(true);
    // A mnemonic in the caption moves focus to the switch.
    m_caption->setBuddy(m_switch);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    row->addWidget(m_caption, 1, Qt::AlignVCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MaterialCard(content));

    // When toggled fires the switch already shows the new state, so setLocalIsOn only updates the
    // mirror and emits.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_localIsOn)
            setLocalIsOn(on);
    });
}

void SettingsToggleField::setFieldDisabled(bool disabled)
{
    m_disabled = disabled;
    m_switch->setEnabled(!disabled);
    m_caption->setColor(disabled ? DesignSystem::Colors::secondary.opacity(0.5) : DesignSystem::Colors::secondary);
}

void SettingsToggleField::boundValueChanged(bool value)
{
    if (value != m_localIsOn)
        setLocalIsOn(value);
}

void SettingsToggleField::setLocalIsOn(bool value)
{
    m_localIsOn = value;
    // Example: the bound value goes from false to true. The mirror becomes true, the switch is
    // checked silently, and localIsOnChanged(true) is emitted once.
    if (m_switch->isChecked() != value) {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(value);
    }
    Q_EMIT localIsOnChanged(value);
}
