#include "ui/settings/ShortcutRecorder.h"

#include "app/HotKeyRegistry.h"

#include <QFocusEvent>
#include <QKeyEvent>

ShortcutRecorder::ShortcutRecorder(HotKeyRegistry &registry, const QString &name, QWidget *parent)
    : QKeySequenceEdit(parent)
    , m_registry(&registry)
    , m_name(name)
{
    showStoredShortcut();
    connect(this, &QKeySequenceEdit::editingFinished, this, &ShortcutRecorder::store);
    connect(&registry, &HotKeyRegistry::shortcutChanged, this, [this](const QString &changed) {
        if (changed == m_name && !m_suspending)
            showStoredShortcut();
    });
}

ShortcutRecorder::~ShortcutRecorder()
{
    setSuspending(false);
}

void ShortcutRecorder::showStoredShortcut()
{
    const std::optional<QKeySequence> shortcut = m_registry ? m_registry->shortcut(m_name) : std::nullopt;
    const QSignalBlocker blocker(this);
    setKeySequence(shortcut.value_or(QKeySequence()));
}

void ShortcutRecorder::clearShortcut()
{
    if (m_registry)
        m_registry->clearShortcut(m_name);
    showStoredShortcut();
}

void ShortcutRecorder::store()
{
    const QKeySequence recorded = keySequence();
    if (recorded.isEmpty() || !m_registry) {
        showStoredShortcut();
        return;
    }
    // The registry grabs single combinations: keep the first one typed.
    const QKeySequence single(recorded[0]);
    {
        const QSignalBlocker blocker(this);
        setKeySequence(single);
    }
    if (m_registry->shortcut(m_name) != single)
        m_registry->setShortcut(m_name, single);
    clearFocus();
}

void ShortcutRecorder::setSuspending(bool suspending)
{
    if (suspending == m_suspending || !m_registry)
        return;
    m_suspending = suspending;
    if (suspending)
        m_registry->suspend();
    else
        m_registry->resume();
}

void ShortcutRecorder::focusInEvent(QFocusEvent *event)
{
    setSuspending(true);
    QKeySequenceEdit::focusInEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QKeySequenceEdit::focusOutEvent(event);
    setSuspending(false);
    showStoredShortcut();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        showStoredShortcut();
        clearFocus();
        return;
    }
    QKeySequenceEdit::keyPressEvent(event);
}
