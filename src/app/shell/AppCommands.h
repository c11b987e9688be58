#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class AppState;
class ChatViewModel;
class ExportPanel;
class PersonaManager;
class QAction;
class Updater;

// The application's menu commands, each a QAction with its key. Every key is bound once:
// the actions are added to the main window (and the two application-wide ones to every window
// of the application), never duplicated.
class AppCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    AppCommands(AppState &appState, PersonaManager &personas, Updater *updater, Hooks hooks, QObject *parent = nullptr);

    QAction *checkForUpdates() const { return m_checkForUpdates; }
    QAction *showPersonaSelector() const { return m_showPersonaSelector; }
    QAction *addFile() const { return m_addFile; }
    QAction *stopStreaming() const { return m_stopStreaming; }
    QAction *clearPersona() const { return m_clearPersona; }
    QAction *exportChat() const { return m_exportChat; }
    QAction *focusTextInput() const { return m_focusTextInput; }
    QAction *settings() const { return m_settings; }
    QAction *quit() const { return m_quit; }

    // In menu order, with nullptr for a separator.
    QList<QAction *> menuLayout() const;
    // Every action with a key.
    QList<QAction *> allActions() const;
    // Settings and Quit: bound application-wide, so they work from every window.
    QList<QAction *> applicationActions() const { return {m_settings, m_quit}; }
    // Test seam: the export panel a command opened, for tests that finish the export.
    ExportPanel *exportPanel() const { return m_exportPanel; }

    void runNewChat();
    void runRegenerateLastMessage();
    void runDeleteLastMessagePair();
    void runClearPersona();
    void runExportChat();

private:
    ChatViewModel &chat() const;
    QAction *make(const QString &name, const QString &title, const QKeySequence &key, std::function<void()> run);

    AppState &m_appState;
    PersonaManager &m_personas;
    QPointer<Updater> m_updater;
    ExportPanel *m_exportPanel;
    QAction *m_checkForUpdates;
    QAction *m_newChat;
    QAction *m_showModelSelector;
    QAction *m_showPersonaSelector;
    QAction *m_addFile;
    QAction *m_stopStreaming;
    QAction *m_regenerate;
    QAction *m_deleteLastPair;
    QAction *m_clearPersona;
    QAction *m_exportChat;
    QAction *m_focusTextInput;
    QAction *m_findInChat;
    QAction *m_settings;
    QAction *m_quit;
};
