/*
 * Stores the application state and the window manager handed in by whoever wires it; both are
 * QPointers, so each getter returns null once its object is destroyed.
 */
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
    return m_appState;
}

void KeyboardShortcutsManager::setWindowManager(WindowManager *windowManager)
{
    m_windowManager = windowManager;
}

WindowManager *KeyboardShortcutsManager::windowManager() const
{
    return m_windowManager;
}
