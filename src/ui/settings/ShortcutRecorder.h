#pragma once

#include <QKeySequenceEdit>
#include <QPointer>

class HotKeyRegistry;

// The recorder of one global hot key: shows the registry's shortcut for the name and records a new key
// combination while it has focus. The registry's grabs are suspended for that time, so the combination
// reaches the recorder rather than firing its hot key. Escape cancels; the recorded combination is stored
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

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStoredShortcut();
    void store();
    void setSuspending(bool suspending);

    QPointer<HotKeyRegistry> m_registry;
    QString m_name;
    bool m_suspending = false;
};
