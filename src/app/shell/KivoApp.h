#pragma once

#include "app/state/TextCaptureService.h"

#include <QObject>
#include <QPointer>

#include <functional>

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
    // The application's name, version and desktop entry, and that closing the last window does not quit
    // (the tray icon and later launches bring the window back). Called once, before any window.
    static void setUpApplication();
    KivoApp();
    ~KivoApp() override;

    AppDelegate *delegate() const { return m_delegate; }
    MainWindow *mainWindow() const { return m_mainWindow; }
    SettingsWindow *settingsWindow() const;
    AppCommands *commands() const { return m_commands; }

    // Shows the main window and, once its first frame is up, finishes the launch (the tray icon, the
    // login item, a held keyring queue, the selected provider's key read ahead, the global hot keys and
    // the network module): nothing the first frame does not need comes before it.
    void launch();
    // Test and benchmark seam: tells when the launch is done, so that they wait for it.
    // Whether the launch has finished.
    bool hasFinishedLaunching() const { return m_finishedLaunching; }
    // Opens the settings window or brings it to the front.
    void openSettings();
    // Ends the process at once: quitting must not go through the main window's close, which hides.
    static void quit();
    // Explains how to turn on what lets Kivo read other applications' text, in a window of its own;
    // the answer goes back to the capture that asked.
    static void showAccessibilityAlert(const TextCaptureService::PermissionAlert &alert, TextCaptureService *capture);

private:
    // How long the rest of the launch waits for the first frame at most (a window that is not exposed
    // is never painted).
    static constexpr int firstFrameWaitMilliseconds = 500;
    // How long after the launch has finished the first openings are prepared: the window's own work after
    // its first frame (the tray icon, the hot keys, the key read ahead) comes first.
    static constexpr int preparationDelayMilliseconds = 1000;
    // How long after Settings is first opened the network module is opened.
    static constexpr int networkPreloadDelayMilliseconds = 1000;

    void finishLaunching();

    AppState &m_appState;
    AppDelegate *m_delegate;
    UpdaterController *m_updaterController;
    AppCommands *m_commands;
    MainWindow *m_mainWindow;
    QPointer<SettingsWindow> m_settingsWindow;
    bool m_finishedLaunching = false;
};
