/*
 * Builds the root state. It creates the chat state, search service, window manager, hot key
 * registry, shortcut manager and selector as its children, then hands them to each other. It keeps
 * the search service fed with the chat's messages and turns search and selector changes into a
 * queued changed signal. The shared instance reads the standard defaults and starts with its hot
 * keys held.
 */
#include "app/state/AppState.h"

#include "app/state/ChatAppState.h"
#include "app/state/HotKeyRegistry.h"
#include "app/state/KeyboardShortcutsManager.h"
#include "app/state/SelectorManager.h"
#include "app/state/TextCaptureManager.h"
#include "app/state/WindowManager.h"
#include "engine/ChatViewModel.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QWidget>

AppState &AppState::shared()
{
    // Allocated once and never deleted, so it lives until the process ends. The true argument
    // holds the hot keys.
    static AppState *instance = new AppState(UserDefaults::standard(), nullptr, true);
    return *instance;
}

AppState::AppState(UserDefaults &defaults, QObject *parent, bool holdHotKeys)
    : QObject(parent)
    , m_chatAppState(new ChatAppState(this))
    , m_searchService(new SearchService(this))
    , m_desiredSettingsTab(defaults.string(SettingsKeys::lastSelectedSettingsTab).value_or(defaultSettingsTab))
    , m_windowManager(new WindowManager(defaults, this))
    , m_hotKeyRegistry(new HotKeyRegistry(defaults, this, holdHotKeys))
    , m_keyboardShortcutsManager(new KeyboardShortcutsManager(this))
    , m_selectorManager(new SelectorManager(this))
{
    m_chatAppState->setParentAppState(this);
    m_chatAppState->textCaptureManager()->setWindowManager(m_windowManager);
    m_windowManager->setAppState(this);
    // The defaults are registered in the registry first, and the manager is then set up from that
    // same registry.
    KeyboardShortcutsManager::registerDefaultShortcuts(*m_hotKeyRegistry);
    m_keyboardShortcutsManager->setupShortcuts(*m_hotKeyRegistry);
    m_keyboardShortcutsManager->setAppState(this);
    m_keyboardShortcutsManager->setWindowManager(m_windowManager);

    connect(m_searchService, &SearchService::stateChanged, this, &AppState::reannounce);
    subscribeToMessages();
    connect(m_selectorManager, &SelectorManager::stateChanged, this, &AppState::reannounce);

    // Reports the main window's outer size, frame included, or nothing when there is no main
    // window or it is hidden.
    m_searchService->setMainWindowSizeProvider([this]() -> std::optional<QSizeF> {
        const QWidget *window = m_windowManager->findMainWindow();
        if (!window || !window->isVisible())
            return std::nullopt;
        return QSizeF(window->frameGeometry().size());
    });
}

AppState::~AppState() = default;

void AppState::subscribeToMessages()
{
    ChatViewModel *chat = m_chatAppState->chatViewModel();
    // Both signals resend the whole message list. The direct call below seeds the search service
    // with the messages already present, since the signals only cover later changes.
    const auto update = [this, chat] { m_searchService->updateMessages(chat->messages()); };
    connect(chat, &ChatViewModel::messagesChanged, this, update);
    connect(chat, &ChatViewModel::messageUpdated, this, update);
    m_searchService->updateMessages(chat->messages());
}

void AppState::reannounce()
{
    // Queued, so changed is delivered after the current handler returns. Each call posts its own
    // event.
    QMetaObject::invokeMethod(this, &AppState::changed, Qt::QueuedConnection);
}

void AppState::setDesiredSettingsTab(const QString &tab)
{
    // Setting the same tab again emits nothing.
    if (m_desiredSettingsTab == tab)
        return;
    m_desiredSettingsTab = tab;
    Q_EMIT desiredSettingsTabChanged();
}

void AppState::showSearch()
{
    m_selectorManager->resetSelector();
    m_searchService->showSearch(m_chatAppState->chatViewModel()->messages());
}

void AppState::hideSearch()
{
    m_searchService->setSearchVisible(false);
    m_searchService->clearSearch();
    NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
}
