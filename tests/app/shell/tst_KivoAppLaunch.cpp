// kivo-test-env: x11
// kivo-test-env: keyring
// The launch in two steps: the window first, then the tray icon, the login item and the global hot keys once
// its first frame is up; the network module once a message is written.
#include "app/state/AppState.h"
#include "app/state/HotKeyRegistry.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "engine/KeychainHelper.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "platform/AutostartEntry.h"
#include "ui/chat/InputTextEditorView.h"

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
        // A provider with its key, so that a message can be written.
        const Provider local{QUuid::createUuid(), QStringLiteral("Local"), QStringLiteral("http://127.0.0.1:9/v1"), true,
                             {QStringLiteral("m")}, QStringLiteral("m")};
        UserDefaults::standard().setData(SettingsKeys::providers, Provider::encodeList({local}));
        UserDefaults::standard().setString(SettingsKeys::selectedProvider, Uuid::text(local.id));
        KeychainHelper::save(ProviderConfigurationManager::accountName(local.id), QStringLiteral("sk-local"));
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

    // A window at rest never maps the network module (libcurl and its TLS libraries, 8 MB resident for
    // good); the first character written in the message field has it opened, before the message is sent.
    void theNetworkModuleIsOpenedWhenAMessageIsFirstWritten()
    {
        KivoApp app;
        app.launch();
        MainWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window, windowManagerTimeout));
        QTRY_VERIFY(app.hasFinishedLaunching());
        // Past what the launch does once its first frame is up, the selector's preparation included.
        QTest::qWait(1500);
        QVERIFY(!mapsNetworkModule());

        auto *editor = window->findChild<InputTextEditorView *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isEnabled());
        QTest::keyClicks(editor, QStringLiteral("H"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("H"));
        QTRY_VERIFY_WITH_TIMEOUT(mapsNetworkModule(), windowManagerTimeout);
    }

private:
    static bool mapsNetworkModule()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("kivo-network.so");
    }
};

QTEST_MAIN(KivoAppLaunchTest)
#include "tst_KivoAppLaunch.moc"
