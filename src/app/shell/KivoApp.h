#pragma once

#include <QObject>
#include <QPointer>

class AppCommands;
class AppDelegate;
class AppState;
class MainWindow;
class SettingsWindow;
class UpdaterController;

// The application: the delegate, the updater, the root state, the main window with the commands,
// and the settings window opened on demand.
class KivoApp : public QObject {
    Q_OBJECT
public:
    KivoApp();
    ~KivoApp() override;

    AppDelegate *delegate() const { return m_delegate; }
    MainWindow *mainWindow() const { return m_mainWindow; }
    SettingsWindow *settingsWindow() const;
    AppCommands *commands() const { return m_commands; }

    // Finishes the launch and shows the main window.
    void launch();
    // Opens the settings window or brings it to the front.
    void openSettings();
    // Ends the process at once: quitting must not go through the main window's close, which hides.
    static void quit();

private:
    AppState &m_appState;
    AppDelegate *m_delegate;
    UpdaterController *m_updaterController;
    AppCommands *m_commands;
    MainWindow *m_mainWindow;
    QPointer<SettingsWindow> m_settingsWindow;
};
