#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "app/state/UpdaterController.h"

#include <functional>

class AppState;
class DesktopNotifier;
class QMenu;
class QSystemTrayIcon;
class UserDefaults;

// Finishes the launch, keeps the optional tray icon with its menu, applies the taskbar setting,
// brings the main window back on a tray click or a later launch, and keeps the login item in line.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int dockRestoreDelayMilliseconds = 200;

    explicit AppDelegate(QObject *parent = nullptr);
    AppDelegate(UserDefaults &defaults, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The application's windows as they are now (null while one does not exist).
    using WindowSource = std::function<QWidget *()>;

    void setAppState(AppState *appState);
    void setUpdaterController(UpdaterController *controller);
    void setWindowSources(WindowSource mainWindow, WindowSource settingsWindow);

    // Before the main window is first shown: the taskbar setting, which decides how windows appear, and
    // the observers of the tray, taskbar and login-item changes.
    void applicationWillFinishLaunching();
    // The rest of the launch, once the window is up: the tray icon and the login item (and the first part
    // again, which changes nothing when it has run).
    void applicationDidFinishLaunching();
    // A tray click or a later launch.
    void applicationShouldHandleReopen();

    // Test seams: the tray icon and the login-item message, for tests that use them.
    QSystemTrayIcon *statusBarItem() const { return m_statusBarItem; }
    QMessageBox *loginItemMessage() const { return m_loginItemMessage; }

    void showWindow();
    void checkForUpdates();
    void openPreferences();
    void quitApp();
    void handleMenuBarSettingsChanged();
    void handleDockSettingsChanged();

private:
    void setupMenuBar();
    void nameTrayWindows();
    QMenu *buildStatusMenu();
    void setupNotificationObservers();
    void applyDockPolicy();
    void showMainWindow();
    void showLoginItemFailure(const QString &message);
    // Tells the user what an automatic update check or download found: through the desktop's
    // notifications; without a notification service, through the tray icon while it is shown (failures
    // excepted, which want a dialog); otherwise as a dialog of its own.
    void announceUpdate(const UpdaterController::Announcement &announcement);
    bool trayShowsMessages() const;

    UserDefaults &m_defaults;
    QPointer<AppState> m_appState;
    QSystemTrayIcon *m_statusBarItem = nullptr;
    QMenu *m_statusMenu = nullptr;
    QPointer<UpdaterController> m_updaterController;
    DesktopNotifier *m_notifier;
    QPointer<QMessageBox> m_loginItemMessage;
    WindowSource m_mainWindow;
    WindowSource m_settingsWindow;
};
