#pragma once

#include <QKeySequenceEdit>
#include <QPointer>

class HotKeyRegistry;

// The recorder of one global hot key: shows the registry's shortcut for the name and records a new key
// combination when the user asks for it, with a click or with Space or Return on the field; until then it
// is an ordinary field that Tab passes through and whose keys go to the window. While it records, the
// registry's grabs are suspended and the recorder takes the keyboard (an active grab), so the combination
// reaches it rather than firing a hot key, Kivo's or another program's. Escape, leaving the field or a key
// of the window manager (Alt+Tab, Super+Tab, Alt+F4) ends recording without a change. A combination the
// registry refuses (no Ctrl, Alt or Super, or another hot key's) is not taken: recording goes on and
// problem() says why. An accepted one is stored in the registry, which applies it at once. Recording
// ends with the keyboard still on the field; screen readers hear when it starts and how it ends.
class ShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT
public:
    ShortcutRecorder(HotKeyRegistry &registry, const QString &name, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    QString name() const { return m_name; }
    // Test seam: whether the recorder waits for keys.
    bool isRecording() const { return m_recording; }
    void startRecording();
    // Ends recording without a change.
    void cancelRecording();
    // Removes the stored shortcut.
    void clearShortcut();
    // Names the recorder for screen readers, on itself and on the field inside it that shows the text.
    void setSpokenName(const QString &name);
    // Why the last combination typed was not taken; empty when none was refused.
    QString problem() const { return m_problem; }

    // Whether the combination belongs to the window manager (window switching and closing).
    static bool isWindowManagerKey(QKeyCombination combination);

Q_SIGNALS:
    void problemChanged(const QString &problem);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStoredShortcut();
    void showShortcut(const QKeySequence &shortcut);
    void record(QKeyCombination combination);
    void setProblem(const QString &problem);
    void setRecording(bool recording);

    QPointer<HotKeyRegistry> m_registry;
    QString m_name;
    bool m_recording = false;
    QString m_problem;
};
