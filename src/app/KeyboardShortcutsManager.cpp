#include "app/KeyboardShortcutsManager.h"

#include "app/AppState.h"
#include "app/WindowManager.h"

KeyboardShortcutsManager::KeyboardShortcutsManager(QObject *parent)
    : QObject(parent)
{
}

void KeyboardShortcutsManager::setAppState(AppState *appState)
{
    m_appState = appState;
}

AppState *KeyboardShortcutsManager::appState() const
{
    return static_cast<AppState *>(m_appState.data());
}

void KeyboardShortcutsManager::setWindowManager(WindowManager *windowManager)
{
    m_windowManager = windowManager;
}

WindowManager *KeyboardShortcutsManager::windowManager() const
{
    return static_cast<WindowManager *>(m_windowManager.data());
}
