#include "ui/settings/ShortcutRecorder.h"

#include "app/state/HotKeyRegistry.h"
#include "ui/design/Announcer.h"
#include "ui/design/ShortcutText.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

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
    if (auto *field = findChild<QLineEdit *>()) {
        field->setPlaceholderText(QStringLiteral("Press shortcut"));
        // A click on the field inside asks for recording too.
        field->installEventFilter(this);
    }
    showStoredShortcut();
    connect(&registry, &HotKeyRegistry::shortcutChanged, this, [this](const QString &changed) {
        if (changed == m_name && !m_recording)
            showStoredShortcut();
    });
}

ShortcutRecorder::~ShortcutRecorder()
{
    setRecording(false);
}

bool ShortcutRecorder::isWindowManagerKey(QKeyCombination combination)
{
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return true;
    return key == Qt::Key_F4 && (modifiers & Qt::AltModifier);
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

void ShortcutRecorder::startRecording()
{
    if (m_recording || !m_registry)
        return;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    setRecording(true);
    // The field waits for the keys, empty but for its prompt.
    const QSignalBlocker blocker(this);
    setKeySequence(QKeySequence());
    Announcer::announce(this, QStringLiteral("Recording: type the new shortcut, or press Escape to cancel"));
}

void ShortcutRecorder::cancelRecording()
{
    if (!m_recording)
        return;
    setProblem({});
    setRecording(false);
    showStoredShortcut();
    Announcer::announce(this, QStringLiteral("Cancelled"));
}

void ShortcutRecorder::record(QKeyCombination combination)
{
    if (!m_registry)
        return;
    const QString refusal = m_registry->refusalText(m_name, combination);
    if (!refusal.isEmpty()) {
        // Not taken: the stored shortcut stays and recording goes on.
        setProblem(refusal);
        Announcer::announce(this, refusal);
        return;
    }
    setProblem({});
    const QKeySequence single(combination);
    if (m_registry->shortcut(m_name) != single)
        m_registry->setShortcut(m_name, single);
    // The grabs resume: one another program holds is then reported under the field.
    setRecording(false);
    showStoredShortcut();
    Announcer::announce(this, ShortcutText::of(single));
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

void ShortcutRecorder::setRecording(bool recording)
{
    if (recording == m_recording || !m_registry)
        return;
    m_recording = recording;
    if (recording) {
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

bool ShortcutRecorder::event(QEvent *event)
{
    // Not recording, it is a plain field: Tab moves on and the window's shortcuts work. The base class
    // would take every key for itself.
    if (!m_recording && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress))
        return QWidget::event(event);
    // Recording, Tab is a key like any other (Qt would move the focus with it).
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QKeySequenceEdit::event(event);
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && watched == findChild<QLineEdit *>()) {
        startRecording();
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

void ShortcutRecorder::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        startRecording();
    QKeySequenceEdit::mousePressEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QKeySequenceEdit::focusOutEvent(event);
    const bool wasRecording = m_recording;
    setRecording(false);
    setProblem({});
    if (wasRecording)
        showStoredShortcut();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_recording) {
        const int key = event->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            startRecording();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        cancelRecording();
        return;
    }
    if (isModifierKey(event->key()))
        return;
    const QKeyCombination combination = combinationOf(event);
    // Alt+Tab and its like are the user leaving, not a shortcut: never stored by accident.
    if (isWindowManagerKey(combination)) {
        cancelRecording();
        return;
    }
    record(combination);
}
