/*
 * Turns the registry's hot keys into actions. At start-up registerDefaultShortcuts gives each name
 * without a stored shortcut its start-up shortcut, and setupShortcuts adds one key-up handler per
 * name that calls handle with that name's HotKeyName. handle reads the action and then either
 * calls the window manager or the app state through guarded pointers, or posts a notification for
 * the three capture kinds. When a key is released while either pointer is null, that action does
 * nothing.
 */
#include "app/state/KeyboardShortcutsManager.h"

#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/HotKeyRegistry.h"
#include "app/state/TextCaptureManager.h"
#include "app/state/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

KeyboardShortcutsManager::KeyboardShortcutsManager(QObject *parent)
    : QObject(parent)
{
}

void KeyboardShortcutsManager::registerDefaultShortcuts(HotKeyRegistry &registry)
{
    for (const HotKeyName &hotKey : HotKeyRegistry::names()) {
        // shortcut() is empty both when nothing was ever stored and when the user cleared it, so a
        // cleared shortcut also gets its start-up one back here.
        if (!registry.shortcut(hotKey.name))
            registry.setShortcut(hotKey.name, hotKey.startupShortcut);
    }
}

void KeyboardShortcutsManager::setupShortcuts(HotKeyRegistry &registry)
{
    for (const HotKeyName &hotKey : HotKeyRegistry::names()) {
        // The lambda holds a guarded pointer and its own copy of the HotKeyName, so it never reads
        // through a dangling manager or a reference into names().
        const QPointer<KeyboardShortcutsManager> manager(this);
        registry.addKeyUpHandler(hotKey.name, this, [manager, hotKey] {
            if (manager)
                manager->handle(hotKey);
        });
    }
}

void KeyboardShortcutsManager::handle(const HotKeyName &hotKey)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    switch (hotKey.action) {
    case HotKeyAction::ToggleApp:
        if (WindowManager *windows = windowManager())
            windows->toggleWindow();
        return;
    case HotKeyAction::CaptureSelectedText:
        if (AppState *state = appState()) {
            // Guarded pointer: if the capture manager is destroyed before the queued call runs,
            // the lambda sees null and skips the capture.
            const QPointer<TextCaptureManager> capture = state->chatAppState()->textCaptureManager();
            // The capture runs on its own; the handler returns at once.
            QMetaObject::invokeMethod(
                capture,
                [capture] {
                    if (capture)
                        capture->captureSelectedText();
                },
                Qt::QueuedConnection);
        }
        return;
    case HotKeyAction::CaptureWindow:
        // These three capture kinds are only posted; whoever listens on the notification center
        // takes the screenshot.
        center.post(NotificationName::captureWindow);
        return;
    case HotKeyAction::CaptureInteractive:
        center.post(NotificationName::captureInteractive);
        return;
    case HotKeyAction::CaptureFullScreen:
        center.post(NotificationName::captureFullScreen);
        return;
    case HotKeyAction::SnapWindow:
        // hotKey.edge picks the side; for the other actions it keeps its default and is not read.
        if (WindowManager *windows = windowManager())
            windows->snapMainWindow(hotKey.edge);
        return;
    }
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
