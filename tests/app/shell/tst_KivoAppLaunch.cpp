// kivo-test-env: x11
// The launch in two steps: the window first, then the tray icon, the login item and the global hot keys once
// its first frame is up.
#include "app/state/AppState.h"
#include "app/state/HotKeyRegistry.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/AutostartEntry.h"

#include <QApplication>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTest>

// Generous: the window manager answers slowly on a loaded machine.
constexpr int windowManagerTimeout = 30000;

class KivoAppLaunchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        KivoApp::setUpApplication();
        UserDefaults::standard().setBool(SettingsKeys::launchAtLogin, true);
    }

    // The user hides the window (its hot key, a second launch's toggle) before it was ever drawn: the
    // launch still finishes, and the tray icon it brings shows the window again.
    void aWindowHiddenBeforeItsFirstFrameStillGetsItsTrayIcon()
    {
        KivoApp app;
        app.launch();
        MainWindow *window = app.mainWindow();
        QVERIFY(window->isVisible());
        QVERIFY(!app.hasFinishedLaunching());
        QVERIFY(!app.delegate()->statusBarItem());
        QVERIFY(AppState::shared().hotKeyRegistry()->isSuspended());
        window->hide();

        QTRY_VERIFY(app.hasFinishedLaunching());
        QVERIFY(!AppState::shared().hotKeyRegistry()->isSuspended());
        QSystemTrayIcon *tray = app.delegate()->statusBarItem();
        QVERIFY(tray);
        QTRY_VERIFY_WITH_TIMEOUT(tray->isVisible(), windowManagerTimeout);
        // The login item was brought in line with the setting.
        QVERIFY(QFile::exists(AutostartEntry::defaultFilePath()));

        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), windowManagerTimeout);
        QVERIFY(QTest::qWaitForWindowExposed(window, windowManagerTimeout));
        // The tray icon is made once, however the launch finished.
        QTest::qWait(100);
        QCOMPARE(app.delegate()->statusBarItem(), tray);
    }
};

QTEST_MAIN(KivoAppLaunchTest)
#include "tst_KivoAppLaunch.moc"
