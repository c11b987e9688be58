#pragma once

#include <QObject>
#include <QString>

class ChatAppState;
class HotKeyRegistry;
class KeyboardShortcutsManager;
class SearchService;
class SelectorManager;
class UserDefaults;
class WindowManager;

// The root state: owns the chat state, find in chat, the window manager, the hot keys and the
// selector state. Changes of the search and selector state are re-announced one turn later.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString desiredSettingsTab READ desiredSettingsTab WRITE setDesiredSettingsTab NOTIFY
                   desiredSettingsTabChanged)
public:
    static inline const QString defaultSettingsTab = QStringLiteral("Providers");

    // The application's state; its hot keys are held until the start resumes them (see HotKeyRegistry).
    static AppState &shared();
    explicit AppState(UserDefaults &defaults, QObject *parent = nullptr, bool holdHotKeys = false);
    ~AppState() override;

    ChatAppState *chatAppState() const { return m_chatAppState; }
    SearchService *searchService() const { return m_searchService; }
    QString desiredSettingsTab() const { return m_desiredSettingsTab; }
    void setDesiredSettingsTab(const QString &tab);
    WindowManager *windowManager() const { return m_windowManager; }
    // Test seam: lets tests check how the root state wires its managers.
    KeyboardShortcutsManager *keyboardShortcutsManager() const { return m_keyboardShortcutsManager; }
    // The global hot keys' shortcuts, grabs and handlers.
    HotKeyRegistry *hotKeyRegistry() const { return m_hotKeyRegistry; }
    SelectorManager *selectorManager() const { return m_selectorManager; }

    // Find in Chat: closes the selector and opens the find bar on the current conversation.
    void showSearch();
    // Closes the find bar, clears the query and returns the focus to the message input.
    void hideSearch();

Q_SIGNALS:
    void desiredSettingsTabChanged();
    // The search or selector state changed (announced on the next event-loop turn).
    void changed();

private:
    void reannounce();
    void subscribeToMessages();

    ChatAppState *m_chatAppState;
    SearchService *m_searchService;
    QString m_desiredSettingsTab;
    WindowManager *m_windowManager;
    HotKeyRegistry *m_hotKeyRegistry;
    KeyboardShortcutsManager *m_keyboardShortcutsManager;
    SelectorManager *m_selectorManager;
};
