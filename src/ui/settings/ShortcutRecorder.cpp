#include "ui/settings/ShortcutRecorder.h"

#include "app/state/HotKeyRegistry.h"
#include "ui/design/ShortcutText.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
    case 0:
        return true;
    default:
        return false;
    }
}

// The combination a key press makes. Shift counts only where it does not just type the symbol: Shift+1
// on a US keyboard is "!", recorded as such.
QKeyCombination combinationOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers held = event->modifiers();
    Qt::KeyboardModifiers modifiers = held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString text = event->text();
    if ((held & Qt::ShiftModifier)
        && (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isLetterOrNumber() || text.at(0).isSpace()))
        modifiers |= Qt::ShiftModifier;
    return QKeyCombination(modifiers, Qt::Key(event->key()));
}

} // namespace

ShortcutRecorder::ShortcutRecorder(HotKeyRegistry &registry, const QString &name, QWidget *parent)
    : QKeySequenceEdit(parent)
    , m_registry(&registry)
    , m_name(name)
{
    showStoredShortcut();
    connect(&registry, &HotKeyRegistry::shortcutChanged, this, [this](const QString &changed) {
        if (changed == m_name && !m_suspending)
            showStoredShortcut();
    });
}

ShortcutRecorder::~ShortcutRecorder()
{
    setSuspending(false);
}

void ShortcutRecorder::setSpokenName(const QString &name)
{
    setAccessibleName(name);
    // The field inside shows the shortcut; a screen reader that lands on it reads this name with it.
    if (auto *field = findChild<QLineEdit *>())
        field->setAccessibleName(name);
}

void ShortcutRecorder::showStoredShortcut()
{
    const std::optional<QKeySequence> shortcut = m_registry ? m_registry->shortcut(m_name) : std::nullopt;
    showShortcut(shortcut.value_or(QKeySequence()));
}

void ShortcutRecorder::showShortcut(const QKeySequence &shortcut)
{
    {
        const QSignalBlocker blocker(this);
        setKeySequence(shortcut);
    }
    // The field shows the keys in the desktop's words (Super, not Qt's Meta).
    if (auto *field = findChild<QLineEdit *>())
        field->setText(ShortcutText::of(shortcut));
}

void ShortcutRecorder::clearShortcut()
{
    setProblem({});
    if (m_registry)
        m_registry->clearShortcut(m_name);
    showStoredShortcut();
}

void ShortcutRecorder::record(QKeyCombination combination)
{
    if (!m_registry)
        return;
    const QString refusal = m_registry->refusalText(m_name, combination);
    if (!refusal.isEmpty()) {
        // Not taken: the field keeps its shortcut and goes on recording.
        setProblem(refusal);
        showStoredShortcut();
        return;
    }
    setProblem({});
    const QKeySequence single(combination);
    showShortcut(single);
    if (m_registry->shortcut(m_name) != single)
        m_registry->setShortcut(m_name, single);
    // Leaving the field resumes the grabs: one another program holds is then reported under the field.
    clearFocus();
}

void ShortcutRecorder::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    setAccessibleDescription(problem);
    if (auto *field = findChild<QLineEdit *>())
        field->setAccessibleDescription(problem);
    Q_EMIT problemChanged(problem);
}

void ShortcutRecorder::setSuspending(bool suspending)
{
    if (suspending == m_suspending || !m_registry)
        return;
    m_suspending = suspending;
    if (suspending) {
        m_registry->suspend();
        // An active grab comes before every passive one: a combination another program holds reaches
        // the recorder too, so it can be recorded and its conflict shown.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            grabKeyboard();
    } else {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            releaseKeyboard();
        m_registry->resume();
    }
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
    setProblem({});
    showStoredShortcut();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        setProblem({});
        showStoredShortcut();
        clearFocus();
        return;
    }
    if (isModifierKey(event->key())) {
        event->accept();
        return;
    }
    event->accept();
    record(combinationOf(event));
}
