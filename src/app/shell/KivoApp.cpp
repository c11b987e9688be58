#include "app/shell/KivoApp.h"

#include "app/shell/AppCommands.h"
#include "app/shell/AppDelegate.h"
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/HotKeyRegistry.h"
#include "app/state/TextCaptureManager.h"
#include "app/state/TextCaptureService.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsWindow.h"
#include "app/state/UpdaterController.h"
#include "app/state/WindowManager.h"
#include "engine/KeychainQueue.h"
#include "engine/OpenAIService.h"
#include "engine/PersonaManager.h"
#include "platform/HttpClient.h"
#include "platform/AppIdentity.h"
#include "platform/X11Ewmh.h"
#include "ui/design/ScrollAreaAccessible.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

KivoApp::KivoApp()
    : m_appState(AppState::shared())
    , m_delegate(new AppDelegate(this))
    , m_updaterController(new UpdaterController(this))
{
    // Before any window: every scroll area keeps the children screen readers count stable.
    ScrollAreaAccessible::install();
    m_delegate->setAppState(&m_appState);
    m_delegate->setUpdaterController(m_updaterController);
    m_commands = new AppCommands(m_appState, PersonaManager::shared(), m_updaterController->updater(),
                                 {[this] { openSettings(); }, &KivoApp::quit}, this);
    // The window-manager hints' atoms are asked for before the window is built; their answers arrive
    // while it is.
    X11Ewmh::prepare();
    m_mainWindow = new MainWindow(m_appState, *m_commands);
    connect(m_mainWindow, &MainWindow::settingsRequested, this, &KivoApp::openSettings);
    m_delegate->setWindowSources([this]() -> QWidget * { return m_mainWindow; },
                                 [this]() -> QWidget * { return m_settingsWindow.data(); });
    TextCaptureService *capture = m_appState.chatAppState()->textCaptureManager()->textCaptureService();
    connect(capture, &TextCaptureService::permissionAlertRequested, this,
            [capture](const TextCaptureService::PermissionAlert &alert) { showAccessibilityAlert(alert, capture); });
}

void KivoApp::setUpApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Kivo"));
    QApplication::setApplicationName(QStringLiteral("Kivo"));
    QApplication::setApplicationVersion(QStringLiteral(KIVO_VERSION));
    QApplication::setDesktopFileName(AppIdentity::bundleIdentifier);
    QApplication::setQuitOnLastWindowClosed(false);
}

void KivoApp::showAccessibilityAlert(const TextCaptureService::PermissionAlert &alert, TextCaptureService *capture)
{
    // A window of its own: the chat window may be hidden while another application is in front.
    auto *box = new QMessageBox(QMessageBox::Warning, alert.title, alert.title);
    box->setInformativeText(alert.text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without a settings program, the one button only closes the alert.
    QPushButton *open = alert.openButton.isEmpty() ? nullptr : box->addButton(alert.openButton, QMessageBox::AcceptRole);
    QPushButton *close = box->addButton(alert.closeButton, open ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box->setDefaultButton(open ? open : close);
    box->setEscapeButton(close);
    QObject::connect(box, &QMessageBox::finished, capture,
                     [box, open, capture] { capture->answerPermissionAlert(open && box->clickedButton() == open); });
    box->show();
    box->raise();
    box->activateWindow();
}

KivoApp::~KivoApp()
{
    delete m_settingsWindow;
    delete m_mainWindow;
    m_mainWindow = nullptr;
}

SettingsWindow *KivoApp::settingsWindow() const
{
    return m_settingsWindow;
}

void KivoApp::launch()
{
    m_delegate->applicationWillFinishLaunching();
    if (X11Ewmh *x11 = X11Ewmh::instance())
        x11->clearClientLeaderTitle(m_mainWindow->winId());
    // The user has just started the application: its window comes up in front.
    m_appState.windowManager()->showAndActivate(m_mainWindow);
    connect(m_mainWindow, &MainWindow::firstFramePresented, this, &KivoApp::finishLaunching, Qt::SingleShotConnection);
    QTimer::singleShot(firstFrameWaitMilliseconds, this, &KivoApp::finishLaunching);
}

void KivoApp::finishLaunching()
{
    if (m_finishedLaunching)
        return;
    m_finishedLaunching = true;
    m_delegate->applicationDidFinishLaunching();
    KeychainQueue::shared().resume();
    m_appState.hotKeyRegistry()->resume();
    // The selected provider's key is read now, on the keyring's thread, once what the launch posted has
    // run: the first message then finds it read (and a provider selected later has its key read at once).
    QTimer::singleShot(0, this, [] { OpenAIService::shared().readKeyAhead(); });
    // Once the start has settled, what the first Ctrl+K would do for the first time.
    QTimer::singleShot(preparationDelayMilliseconds, m_mainWindow, &MainWindow::prepareFirstOpenings);
}

void KivoApp::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(m_appState, m_updaterController->updater());
        m_settingsWindow->addActions(m_commands->applicationActions());
        // Settings tests providers and checks for updates: the network module is opened on a worker once
        // the window has been up a moment (opening it beside the window's first frame would slow that).
        QTimer::singleShot(networkPreloadDelayMilliseconds, m_settingsWindow, [] { HttpClient::preload(); });
    }
    m_appState.windowManager()->showAndActivate(m_settingsWindow);
}

void KivoApp::quit()
{
    QCoreApplication::exit(0);
}
