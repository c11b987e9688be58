/*
 * Builds the application's menu commands as QActions owned by this object, each running a closure
 * when triggered. Some closures call into the app state, the selector or the persona manager.
 * Others only post a named notification for observers elsewhere. menuLayout fixes the menu order
 * with null separators, and allActions is derived from it. Settings and Quit are made
 * application-wide after creation, while the others stay bound to their window. Check for Updates
 * follows the updater's availability.
 */
#include "app/shell/AppCommands.h"

#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/SelectorManager.h"
#include "app/state/Updater.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/ChatStreamingController.h"
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "ui/chat/ExportPanel.h"

#include <QAction>

namespace {

// The name is captured by value, so the returned closure stays valid after the caller's string is
// gone.
std::function<void()> post(const QString &name)
{
    return [name] { NotificationCenter::defaultCenter().post(name); };
}

}

AppCommands::AppCommands(AppState &appState, PersonaManager &personas, Updater *updater, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_personas(personas)
    , m_updater(updater)
    , m_exportPanel(new ExportPanel(this))
{
    // The selector pointer is captured by two closures, so it must outlive these actions.
    SelectorManager *selector = appState.selectorManager();
    // This action gets an empty key sequence. The guarded m_updater is tested at trigger time, so
    // the action does nothing once the updater is destroyed.
    m_checkForUpdates = make(QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…"), {},
                             [this] { if (m_updater) m_updater->checkForUpdates(); });
    m_newChat = make(QStringLiteral("newChat"), QStringLiteral("New Chat"), QKeySequence(QStringLiteral("Ctrl+N")),
                     [this] { runNewChat(); });
    m_showModelSelector = make(QStringLiteral("showModelSelector"), QStringLiteral("Show Model Selector"),
                               QKeySequence(QStringLiteral("Ctrl+K")), [selector] { selector->toggleModelSelector(); });
    m_showPersonaSelector = make(QStringLiteral("showPersonaSelector"), QStringLiteral("Show Persona Selector"),
                                 QKeySequence(QStringLiteral("Ctrl+P")), [selector] { selector->showPersonaSelector(); });
    m_addFile = make(QStringLiteral("addFile"), QStringLiteral("Add File"), QKeySequence(QStringLiteral("Ctrl+Shift+P")),
                     post(NotificationName::selectPhoto));
    m_stopStreaming = make(QStringLiteral("stopStreaming"), QStringLiteral("Stop Streaming"),
                           QKeySequence(QStringLiteral("Ctrl+.")), post(NotificationName::stopStreaming));
    m_regenerate = make(QStringLiteral("regenerateLastMessage"), QStringLiteral("Regenerate Last Message"),
                        QKeySequence(QStringLiteral("Ctrl+R")), [this] { runRegenerateLastMessage(); });
    m_deleteLastPair = make(QStringLiteral("deleteLastMessagePair"), QStringLiteral("Delete Last Message Pair"),
                            QKeySequence(QStringLiteral("Ctrl+D")), [this] { runDeleteLastMessagePair(); });
    m_clearPersona = make(QStringLiteral("clearPersona"), QStringLiteral("Clear Persona"),
                          QKeySequence(QStringLiteral("Ctrl+E")), [this] { runClearPersona(); });
    m_exportChat = make(QStringLiteral("exportChat"), QStringLiteral("Export Chat…"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+E")), [this] { runExportChat(); });
    m_focusTextInput = make(QStringLiteral("focusTextInput"), QStringLiteral("Focus Text Input"),
                            QKeySequence(QStringLiteral("Ctrl+L")), post(NotificationName::focusTextInput));
    m_findInChat = make(QStringLiteral("findInChat"), QStringLiteral("Find in Chat"),
                        QKeySequence(QStringLiteral("Ctrl+F")), [this] { m_appState.showSearch(); });
    // A hook left empty is moved in as is; make's wrapper then ignores the trigger.
    m_settings = make(QStringLiteral("settings"), QStringLiteral("Settings…"), QKeySequence(QStringLiteral("Ctrl+,")),
                      std::move(hooks.openSettings));
    m_quit = make(QStringLiteral("quit"), QStringLiteral("Quit Kivo"), QKeySequence(QStringLiteral("Ctrl+Q")),
                  std::move(hooks.quit));
    // This runs after make set WindowShortcut on every action, so only these two end up
    // application-wide.
    for (QAction *action : applicationActions())
        action->setShortcutContext(Qt::ApplicationShortcut);

    // Disabled without an updater. With one, it starts from the current state and then follows
    // every change signal.
    m_checkForUpdates->setEnabled(m_updater && m_updater->canCheckForUpdates());
    if (m_updater)
        connect(m_updater, &Updater::canCheckForUpdatesChanged, m_checkForUpdates, &QAction::setEnabled);
}

QAction *AppCommands::make(const QString &name, const QString &title, const QKeySequence &key,
                           std::function<void()> run)
{
    auto *action = new QAction(title, this);
    // Object names such as newChatAction let the actions be found by name.
    action->setObjectName(name + QStringLiteral("Action"));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // run is moved into the lambda. An empty function turns the trigger into a no-op instead of a
    // bad call.
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

QList<QAction *> AppCommands::menuLayout() const
{
    // 21 entries: 14 actions and 7 separators.
    return {m_newChat,         nullptr,        m_showModelSelector, m_showPersonaSelector, nullptr,
            m_addFile,         nullptr,        m_stopStreaming,     m_regenerate,          m_deleteLastPair,
            m_clearPersona,    nullptr,        m_exportChat,        nullptr,               m_focusTextInput,
            m_findInChat,      nullptr,        m_checkForUpdates,   m_settings,            nullptr,
            m_quit};
}

QList<QAction *> AppCommands::allActions() const
{
    QList<QAction *> actions;
    // Filtering menuLayout means an action added there also appears here. The result holds all 14
    // actions, including Check for Updates, which has no key.
    for (QAction *action : menuLayout()) {
        if (action)
            actions.append(action);
    }
    return actions;
}

ChatViewModel &AppCommands::chat() const
{
    return *m_appState.chatAppState()->chatViewModel();
}

void AppCommands::runNewChat()
{
    // Runs on a later pass of the event loop rather than inside the trigger. It hides search, then
    // clears the chat, stopping any stream.
    QMetaObject::invokeMethod(this, [this] {
        m_appState.hideSearch();
        chat().clearChatStoppingStream();
    }, Qt::QueuedConnection);
}

void AppCommands::runRegenerateLastMessage()
{
    const QList<Message> &messages = chat().messages();
    // Walks from the newest message backwards and regenerates only the most recent assistant
    // message. With none, nothing happens.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role == MessageRole::Assistant) {
            chat().streaming().regenerate(it->id);
            return;
        }
    }
}

void AppCommands::runDeleteLastMessagePair()
{
    chat().requestDeletionOfLastMessage();
}

void AppCommands::runClearPersona()
{
    // With no persona selected, nothing is changed or saved.
    if (!m_personas.selectedPersona())
        return;
    // The selection is cleared and then saved, so the cleared state persists.
    m_personas.setSelectedPersona(std::nullopt);
    m_personas.saveSelectedPersona();
}

void AppCommands::runExportChat()
{
    // Queued like New Chat. The export always uses the one panel this object owns.
    QMetaObject::invokeMethod(this, [this] { chat().exportChat(*m_exportPanel); }, Qt::QueuedConnection);
}
