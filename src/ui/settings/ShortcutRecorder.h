#pragma once

#include <QKeySequenceEdit>
#include <QPointer>

class HotKeyRegistry;

// The recorder of one global hot key: shows the registry's shortcut for the name and records a new key
// combination while it has focus. For that time the registry's grabs are suspended and the recorder takes
// the keyboard (an active grab), so the combination reaches it rather than firing a hot key, Kivo's or
// another program's. Escape cancels. A combination the registry refuses (no Ctrl, Alt or Super, or
// another hot key's) is not taken: recording goes on and problem() says why. An accepted one is stored
// in the registry, which applies it at once.
class ShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT
public:
    ShortcutRecorder(HotKeyRegistry &registry, const QString &name, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    QString name() const { return m_name; }
    bool isRecording() const { return m_suspending; }
    // Removes the stored shortcut.
    void clearShortcut();
    // Names the recorder for screen readers, on itself and on the field inside it that shows the text.
    void setSpokenName(const QString &name);
    // Why the last combination typed was not taken; empty when none was refused.
    QString problem() const { return m_problem; }

Q_SIGNALS:
    void problemChanged(const QString &problem);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStoredShortcut();
    void showShortcut(const QKeySequence &shortcut);
    void record(QKeyCombination combination);
    void setProblem(const QString &problem);
    void setSuspending(bool suspending);

    QPointer<HotKeyRegistry> m_registry;
    QString m_name;
    bool m_suspending = false;
    QString m_problem;
};
