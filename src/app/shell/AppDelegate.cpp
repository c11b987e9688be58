/*
 * Runs the shell around the tray icon. It watches the menu-bar and taskbar settings and builds or
 * tears down the tray icon and its menu. It routes tray clicks and menu entries to the main
 * window, settings, updater and quit, and it shows update announcements and login-item failures.
 * An announcement goes first to the desktop notifier. Only when that is not shown does it fall
 * back to the tray balloon or the controller's own message. App state, window sources and
 * controller are set from outside, and every use tests them first.
 */
#include "app/shell/AppDelegate.h"

#include "app/state/AppState.h"
#include "app/state/LaunchAtLoginManager.h"
#include "app/shell/MenuBarIcon.h"
#include "app/shell/StatusMenu.h"
#include "app/state/UpdaterController.h"
#include "app/state/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/OpenAIService.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/DesktopNotifier.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(UserDefaults::standard(), parent)
{
}

// m_defaults is a reference, so the defaults object must outlive the delegate. The notifier is a
// child and goes with it.
AppDelegate::AppDelegate(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifier(new DesktopNotifier(this))
{
}

AppDelegate::~AppDelegate()
{
    // The status menu is made without a parent, so it is freed only here or when the icon is
    // hidden by setting.
    delete m_statusBarItem;
    delete m_statusMenu;
}

void AppDelegate::setAppState(AppState *appState)
{
    m_appState = appState;
}

void AppDelegate::setWindowSources(WindowSource mainWindow, WindowSource settingsWindow)
{
    m_mainWindow = std::move(mainWindow);
    m_settingsWindow = std::move(settingsWindow);
}

void AppDelegate::setUpdaterController(UpdaterController *controller)
{
    m_updaterController = controller;
    if (controller)
        connect(controller, &UpdaterController::announced, this, &AppDelegate::announceUpdate);
}

bool AppDelegate::trayShowsMessages() const
{
    // True only when the icon exists and is visible, and the platform has a tray that can show
    // balloons.
    return m_statusBarItem && m_statusBarItem->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()
           && QSystemTrayIcon::supportsMessages();
}

void AppDelegate::announceUpdate(const UpdaterController::Announcement &announcement)
{
    // shown is true when the desktop displayed the notification; then nothing else is done.
    m_notifier->notify(announcement.title, announcement.text, this, [this, announcement](bool shown) {
        if (shown)
            return;
        // Download failures never use the balloon. They, and every case without a balloon-capable
        // tray, go to the controller's own message.
        if (trayShowsMessages() && announcement.kind != UpdaterController::Announcement::Kind::DownloadFailed) {
            // The tray's balloon shows its title as rich text: the title holds no text from the feed.
            // Both are cut to what a notification shows, as the desktop's would be.
            m_statusBarItem->showMessage(DesktopNotifier::fitted(announcement.title, DesktopNotifier::summaryLimit),
                                         DesktopNotifier::fitted(announcement.text, DesktopNotifier::bodyLimit));
            return;
        }
        if (m_updaterController)
            m_updaterController->showAnnouncement(announcement);
    });
}

void AppDelegate::applicationWillFinishLaunching()
{
    setupNotificationObservers();
    applyDockPolicy();
    // applicationDidFinishLaunching calls this method too, so UniqueConnection keeps the failure
    // handler from being attached twice.
    connect(&LaunchAtLoginManager::shared(), &LaunchAtLoginManager::failed, this, &AppDelegate::showLoginItemFailure,
            Qt::UniqueConnection);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The returned service is unused; only the call matters here.
    OpenAIService::shared();
    applicationWillFinishLaunching();
    setupMenuBar();
    LaunchAtLoginManager::shared().syncLaunchAtLogin();
}

void AppDelegate::applicationShouldHandleReopen()
{
    // Queued onto the event loop instead of running inside the tray activation.
    QMetaObject::invokeMethod(this, &AppDelegate::showMainWindow, Qt::QueuedConnection);
}

void AppDelegate::setupMenuBar()
{
    // When the icon is hidden by setting, nothing is built here. An existing icon is torn down
    // only by handleMenuBarSettingsChanged.
    if (m_defaults.boolValue(SettingsKeys::hideMenuBarIcon))
        return;
    // Built once. Later calls only show the icon again and rename the tray windows.
    if (!m_statusBarItem) {
        m_statusMenu = buildStatusMenu();
        m_statusBarItem = new QSystemTrayIcon(MenuBarIcon::icon(), this);
        m_statusBarItem->setToolTip(QStringLiteral("Kivo"));
        m_statusBarItem->setContextMenu(m_statusMenu);
        connect(m_statusBarItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Single and double clicks open the main window; other activations, such as the
            // context menu, do not.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                applicationShouldHandleReopen();
        });
    }
    m_statusBarItem->show();
    // Runs after show() on every call, so a tray window made by that show is named too.
    nameTrayWindows();
}

void AppDelegate::nameTrayWindows()
{
    // The tray embeds a small window of ours; without a title of its own it would carry the
    // application's name, which belongs to the main window alone. QSystemTrayIcon gives no handle to
    // that window (neither a widget nor a QWindow), so it is told apart by the object name Qt gives it;
    // should a Qt release name it otherwise, it keeps Qt's default title and nothing else changes.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Only untitled windows are renamed, so a title set elsewhere is kept.
        if (window->objectName() == QLatin1String("QSystemTrayIconSys") && window->windowTitle().isEmpty())
            window->setWindowTitle(QStringLiteral("Kivo Tray Icon"));
    }
}

QMenu *AppDelegate::buildStatusMenu()
{
    auto *menu = new StatusMenu();
    menu->addAction(QStringLiteral("Open Kivo"), this, &AppDelegate::showWindow);
    menu->addSeparator();
    QAction *check = menu->addAction(QStringLiteral("Check for Updates…"), this, &AppDelegate::checkForUpdates);
    // The entry's state comes from the controller known when the menu is built. Without a
    // controller then, the entry stays disabled, since its connection is made only here.
    Updater *updater = m_updaterController ? m_updaterController->updater() : nullptr;
    check->setEnabled(updater && updater->canCheckForUpdates());
    if (updater)
        connect(updater, &Updater::canCheckForUpdatesChanged, check, &QAction::setEnabled);
    // The text after the tab is drawn as the entry's key hint.
    menu->addAction(QStringLiteral("Settings…\tCtrl+,"), this, &AppDelegate::openPreferences);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit\tCtrl+Q"), this, &AppDelegate::quitApp);
    return menu;
}

void AppDelegate::setupNotificationObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Earlier observers are dropped first, so calling this again does not register each handler
    // twice.
    center.removeObserver(this);
    center.addObserver(this, NotificationName::menuBarSettingsChanged,
                       [this](const Notification &) { handleMenuBarSettingsChanged(); });
    center.addObserver(this, NotificationName::dockSettingsChanged,
                       [this](const Notification &) { handleDockSettingsChanged(); });
}

void AppDelegate::showWindow()
{
    QMetaObject::invokeMethod(this, &AppDelegate::showMainWindow, Qt::QueuedConnection);
}

void AppDelegate::checkForUpdates()
{
    if (m_updaterController)
        m_updaterController->updater()->checkForUpdates();
}

void AppDelegate::openPreferences()
{
    NotificationCenter::defaultCenter().post(NotificationName::openSettings);
}

void AppDelegate::quitApp()
{
    // Exit code 0 makes the running event loop return.
    QCoreApplication::exit(0);
}

void AppDelegate::handleMenuBarSettingsChanged()
{
    if (!m_defaults.boolValue(SettingsKeys::hideMenuBarIcon)) {
        setupMenuBar();
        return;
    }
    // Hiding deletes both, and re-enabling builds them anew in setupMenuBar. The pointers are
    // nulled so the destructor does not delete them again.
    delete m_statusBarItem;
    m_statusBarItem = nullptr;
    delete m_statusMenu;
    m_statusMenu = nullptr;
}

void AppDelegate::applyDockPolicy()
{
    if (m_appState)
        m_appState->windowManager()->setTaskbarEntriesHidden(m_defaults.boolValue(SettingsKeys::hideDockIcon));
}

void AppDelegate::handleDockSettingsChanged()
{
    // Which windows are open is recorded before applyDockPolicy. After
    // dockRestoreDelayMilliseconds, settings is reopened by notification and the main window is
    // shown, each only if it was open before.
    const bool settingsOpen = m_settingsWindow && m_settingsWindow();
    QWidget *main = m_mainWindow ? m_mainWindow() : nullptr;
    const bool mainVisible = main && main->isVisible();
    applyDockPolicy();
    QTimer::singleShot(dockRestoreDelayMilliseconds, this, [this, settingsOpen, mainVisible] {
        if (settingsOpen)
            NotificationCenter::defaultCenter().post(NotificationName::openSettings);
        if (mainVisible)
            QMetaObject::invokeMethod(this, &AppDelegate::showMainWindow, Qt::QueuedConnection);
    });
}

void AppDelegate::showMainWindow()
{
    // Without app state there is no window manager, so nothing happens.
    if (!m_appState)
        return;
    WindowManager *windows = m_appState->windowManager();
    // When no main window is found, nothing is raised.
    if (QWidget *window = windows->findMainWindow())
        windows->bringForward(window);
}

void AppDelegate::showLoginItemFailure(const QString &message)
{
    // A new failure replaces the previous box, so one is open at a time. PlainText keeps the
    // message from being read as rich text.
    delete m_loginItemMessage;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Launch at Login"), message, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_loginItemMessage = box;
    box->show();
}
