#pragma once

#include <QWidget>

class ClearButton;
class HotKeyRegistry;
class ShortcutRecorder;
class StyledLabel;

// One hot key of the Hotkeys tab: its label, its recorder and a button that clears it, with a note below
// while the shortcut does not work (taken by another program, no X11, and so on) or while the recorder
// refuses what was typed.
class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    ShortcutRow(const QString &label, const QString &name, HotKeyRegistry &registry, QWidget *parent = nullptr);

    ShortcutRecorder *recorder() const { return m_recorder; }
    // Test seams: clearButton(), availabilityNote(), for tests that click and read them.
    ClearButton *clearButton() const { return m_clear; }
    StyledLabel *availabilityNote() const { return m_note; }

private:
    void updateNote();

    HotKeyRegistry &m_registry;
    QString m_name;
    ShortcutRecorder *m_recorder;
    ClearButton *m_clear;
    StyledLabel *m_note;
};
