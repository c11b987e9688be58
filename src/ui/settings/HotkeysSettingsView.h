#pragma once

#include <QWidget>

class HotKeyRegistry;
class ShortcutRecorder;

// The Hotkeys tab: one row per global hot key, in two cards (global shortcuts and window positioning),
// each with the recorder of its shortcut. The registry keeps the shortcuts; the pane keeps nothing.
class HotkeysSettingsView : public QWidget {
    Q_OBJECT
public:
    HotkeysSettingsView(HotKeyRegistry &registry, int contentPadding, QWidget *parent = nullptr);

    int contentPadding() const { return m_contentPadding; }
    // The recorder of a hot-key name; null for an unknown name.
    ShortcutRecorder *recorder(const QString &name) const;

private:
    int m_contentPadding;
};
