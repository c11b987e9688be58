#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class WindowManager;

// Stand-in for the global hot keys: holds only the references the root state wires.
// Registering the shortcuts and their handlers is added later.
class KeyboardShortcutsManager : public QObject {
    Q_OBJECT
public:
    explicit KeyboardShortcutsManager(QObject *parent = nullptr);

    void setAppState(AppState *appState);
    AppState *appState() const;
    void setWindowManager(WindowManager *windowManager);
    WindowManager *windowManager() const;

private:
    QPointer<AppState> m_appState;
    QPointer<WindowManager> m_windowManager;
};
