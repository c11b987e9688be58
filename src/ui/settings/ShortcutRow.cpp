/*
 * Builds one hot-key row: a label, a fixed-width recorder and a clear button side by side, above a
 * wrapped warning note. The row keeps no shortcut of its own and asks the registry each time.
 * updateNote() runs once at the end of construction and again whenever the registry reports that
 * this name's availability or shortcut changed, so the note and the clear button follow changes
 * made by the recorder or from anywhere else.
 */
#include "ui/settings/ShortcutRow.h"

#include "app/HotKeyRegistry.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/ClearButton.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

ShortcutRow::ShortcutRow(const QString &label, const QString &name, HotKeyRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_name(name)
    , m_recorder(new ShortcutRecorder(registry, name))
    , m_clear(new ClearButton)
    , m_note(new StyledLabel(QString(), TextStyle::caption(), DesignSystem::Colors::warning))
{
    // The spoken name drops one trailing colon, so a label "Toggle window:" is read as "Toggle
    // window".
    QString spoken = label;
    if (spoken.endsWith(QLatin1Char(':')))
        spoken.chop(1);
    m_recorder->setAccessibleName(spoken);
    // The recorder's entry is what takes the keyboard: screen readers hear the name there.
    if (auto *entry = m_recorder->findChild<QLineEdit *>())
        entry->setAccessibleName(spoken);
    m_recorder->setFixedWidth(170);
    m_clear->setAccessibleName(QStringLiteral("Clear %1").arg(spoken));
    m_clear->setToolTip(QStringLiteral("Clear shortcut"));
    connect(m_clear, &QAbstractButton::clicked, m_recorder, &ShortcutRecorder::clearShortcut);

    auto *text = new StyledLabel(label, TextStyle::body(), DesignSystem::Colors::primary);
    // As the label's buddy, the recorder takes the focus when the label's mnemonic, if it has one,
    // is used.
    text->setBuddy(m_recorder);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(int(DesignSystem::Spacing::base), 0, int(DesignSystem::Spacing::base), 0);
    row->addWidget(text);
    row->addStretch();
    row->addWidget(m_recorder);
    row->addWidget(m_clear);

    m_note->setWordWrap(true);
    m_note->setContentsMargins(int(DesignSystem::Spacing::base), 0, int(DesignSystem::Spacing::base), 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::tiny));
    layout->addLayout(row);
    layout->addWidget(m_note);
    updateNote();
    // The registry's signals carry the name that changed, so changes to other hot keys are ignored
    // here.
    connect(&registry, &HotKeyRegistry::availabilityChanged, this, [this](const QString &changed) {
        if (changed == m_name)
            updateNote();
    });
    connect(&registry, &HotKeyRegistry::shortcutChanged, this, [this](const QString &changed) {
        if (changed == m_name)
            updateNote();
    });
}

void ShortcutRow::updateNote()
{
    // While the availability is Suspended, as it is while the recorder holds the keyboard, the
    // note is emptied and hidden rather than describing that state.
    const bool recording = m_registry.availability(m_name) == HotKeyRegistry::Availability::Suspended;
    const QString text = recording ? QString() : m_registry.availabilityText(m_name);
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    // The clear button is enabled only while a shortcut is stored for this name.
    m_clear->setEnabled(m_registry.shortcut(m_name).has_value());
}
