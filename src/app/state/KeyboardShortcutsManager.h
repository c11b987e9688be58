#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class HotKeyRegistry;
struct HotKeyName;
class WindowManager;

// Carries out the nine global hot keys' actions (HotKeyName::action): fills in a shortcut for every hot
// key that has none at start-up and registers one key-up handler per hot key, which looks up the root
// state and the window manager when the key is released.
class KeyboardShortcutsManager : public QObject {
    Q_OBJECT
public:
    explicit KeyboardShortcutsManager(QObject *parent = nullptr);

    // Gives every hot key without a shortcut its start-up shortcut.
    static void registerDefaultShortcuts(HotKeyRegistry &registry);
    // Adds one key-up handler per hot key; called once.
    void setupShortcuts(HotKeyRegistry &registry);

    void setAppState(AppState *appState);
    AppState *appState() const;
    void setWindowManager(WindowManager *windowManager);
    WindowManager *windowManager() const;

private:
    void handle(const HotKeyName &hotKey);

    QPointer<AppState> m_appState;
    QPointer<WindowManager> m_windowManager;
};
