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
        if (!registry.shortcut(hotKey.name))
            registry.setShortcut(hotKey.name, hotKey.startupShortcut);
    }
}

void KeyboardShortcutsManager::setupShortcuts(HotKeyRegistry &registry)
{
    for (const HotKeyName &hotKey : HotKeyRegistry::names()) {
        const QPointer<KeyboardShortcutsManager> manager(this);
        const QString name = hotKey.name;
        registry.addKeyUpHandler(name, this, [manager, name] {
            if (manager)
                manager->handle(name);
        });
    }
}

void KeyboardShortcutsManager::handle(const QString &name)
{
    using Position = WindowPositioningService::WindowPosition;
    if (name == QLatin1String("toggleApp")) {
        if (WindowManager *windows = windowManager())
            windows->toggleWindow();
    } else if (name == QLatin1String("captureSelectedText")) {
        AppState *state = appState();
        if (!state)
            return;
        const QPointer<TextCaptureManager> capture = state->chatAppState()->textCaptureManager();
        // The capture runs on its own; the handler returns at once.
        QMetaObject::invokeMethod(
            capture,
            [capture] {
                if (capture)
                    capture->captureSelectedText();
            },
            Qt::QueuedConnection);
    } else if (name == QLatin1String("captureWindow")) {
        NotificationCenter::defaultCenter().post(NotificationName::captureWindow);
    } else if (name == QLatin1String("captureInteractive")) {
        NotificationCenter::defaultCenter().post(NotificationName::captureInteractive);
    } else if (name == QLatin1String("captureFullScreen")) {
        NotificationCenter::defaultCenter().post(NotificationName::captureFullScreen);
    } else if (WindowManager *windows = windowManager()) {
        static const QHash<QString, Position> positions = {
            {QStringLiteral("moveWindowLeft"), Position::Left},
            {QStringLiteral("moveWindowRight"), Position::Right},
            {QStringLiteral("moveWindowTop"), Position::Top},
            {QStringLiteral("moveWindowBottom"), Position::Bottom},
        };
        const auto position = positions.constFind(name);
        if (position != positions.constEnd())
            windows->snapMainWindow(*position);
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
