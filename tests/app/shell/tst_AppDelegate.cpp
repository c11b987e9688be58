// kivo-test-env: x11
#include "app/shell/AppDelegate.h"
#include "app/state/AppState.h"
#include "app/state/UpdaterController.h"
#include "app/state/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/DesktopNotifier.h"
#include "platform/X11Ewmh.h"
#include "ui/chat/ContentView.h"
#include "ui/settings/SettingsToggleField.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/settings/UiSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// Generous: the window manager answers slowly on a loaded machine.
constexpr int windowManagerTimeout = 30000;

namespace {

// Counts the visible top-level widgets named QSystemTrayIconSys, which the tests treat as shown
// tray icons. The tests wait on this count because the window manager shows and hides icons
// asynchronously.
int visibleTrayIcons()
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys") && window->isVisible())
            ++count;
    }
    return count;
}

// Counts how often one notification name is posted on the default center, from construction
// onward.
class Recorder : public QObject {
public:
    explicit Recorder(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &) { ++posts; });
    }
    int posts = 0;
};

// Member order matters: the temporary directory must exist before defaults reads its path, and
// defaults before the state and delegate that take it. The updater is given an empty feed URL.
struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    AppState state{defaults};
    AppDelegate delegate{defaults};
    UpdaterController updates{new Updater(QUrl(), QVersionNumber(1, 0))};

    // Wires the state and the updater into the delegate before any test calls
    // applicationDidFinishLaunching.
    Fixture()
    {
        delegate.setAppState(&state);
        delegate.setUpdaterController(&updates);
    }
};

// The main window as the application builds it: titled "Kivo", holding the content view.
struct MainWindow : QWidget {
    explicit MainWindow(AppState &state)
    {
        setWindowTitle(QStringLiteral("Kivo"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new ContentView(state, this));
        resize(300, 480);
    }
};

}

class AppDelegateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Every test relies on a tray, so the whole case waits for one to appear.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), windowManagerTimeout);
    }

    void cleanup()
    {
        // Each fixture's icon must be gone before the next test counts icons from zero.
        QTRY_COMPARE_WITH_TIMEOUT(visibleTrayIcons(), 0, windowManagerTimeout);
    }

    void theTrayIconCarriesTheMenu()
    {
        Fixture f;
        f.delegate.applicationDidFinishLaunching();
        QVERIFY(f.delegate.statusBarItem());
        QTRY_COMPARE_WITH_TIMEOUT(visibleTrayIcons(), 1, windowManagerTimeout);
        QStringList titles;
        for (QAction *action : f.delegate.statusBarItem()->contextMenu()->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        // Separators are recorded as "-", and each action's text carries its shortcut after a tab.
        QCOMPARE(titles, (QStringList{"Open Kivo", "-", "Check for Updates…", "Settings…\tCtrl+,", "-",
                                      "Quit\tCtrl+Q"}));
        // Without an update feed the check is unavailable.
        QVERIFY(!f.delegate.statusBarItem()->contextMenu()->actions().at(2)->isEnabled());
    }

    void exactlyOneIconAfterAnySequence()
    {
        Fixture f;
        // With the icon hidden before launch, no status bar item is created at all.
        f.defaults.setBool(SettingsKeys::hideMenuBarIcon, true);
        f.delegate.applicationDidFinishLaunching();
        QVERIFY(!f.delegate.statusBarItem());
        // The repeats (false twice, true twice) check that a second show adds no icon and a second
        // hide leaves none. Whether the item exists is checked at once, while the visible count is
        // waited for.
        for (bool hide : {false, false, true, true, false}) {
            f.defaults.setBool(SettingsKeys::hideMenuBarIcon, hide);
            NotificationCenter::defaultCenter().post(NotificationName::menuBarSettingsChanged);
            QCOMPARE(f.delegate.statusBarItem() != nullptr, !hide);
            QTRY_COMPARE_WITH_TIMEOUT(visibleTrayIcons(), hide ? 0 : 1, windowManagerTimeout);
        }
    }

    void preferencesAsksForTheSettingsWindow()
    {
        Fixture f;
        Recorder open(NotificationName::openSettings);
        // Asking for preferences posts openSettings exactly once.
        f.delegate.openPreferences();
        QCOMPARE(open.posts, 1);
    }

    void openKivoBringsTheHiddenWindowBack()
    {
        Fixture f;
        MainWindow window(f.state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, windowManagerTimeout));
        // Closing only hides the window; showWindow must show it again and make it active.
        window.close();
        QVERIFY(!window.isVisible());
        f.delegate.showWindow();
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, windowManagerTimeout);
    }

    void theDockSettingHidesTaskbarEntriesAndRestoresTheWindows()
    {
        Fixture f;
        f.delegate.applicationDidFinishLaunching();
        MainWindow window(f.state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, windowManagerTimeout));
        QWidget settings;
        auto *layout = new QVBoxLayout(&settings);
        auto *view = new SettingsView(f.state, nullptr, f.defaults);
        layout->addWidget(view);
        // The user flips the switch on the UI page: one write, one notification.
        QAbstractButton *hideDockIcon =
            static_cast<UiSettingsView *>(view->page(QStringLiteral("UI")))
                ->toggleField(QStringLiteral("Hide taskbar entry (settings will reopen)"))
                ->toggle();
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings, windowManagerTimeout));
        // These sources hand the delegate the windows whose taskbar and pager state it changes.
        f.delegate.setWindowSources([&window]() -> QWidget * { return &window; },
                                    [&settings]() -> QWidget * { return &settings; });

        Recorder open(NotificationName::openSettings);
        hideDockIcon->click();
        // The click writes the setting at once.
        QVERIFY(f.defaults.boolValue(SettingsKeys::hideDockIcon));
        QTRY_VERIFY_WITH_TIMEOUT(X11Ewmh::instance()->stateNames(window.winId()).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(X11Ewmh::instance()->stateNames(settings.winId()).contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")), windowManagerTimeout);
        // The openSettings post comes later, not inside the click: zero right after it, then one.
        QCOMPARE(open.posts, 0);
        QTRY_COMPARE_WITH_TIMEOUT(open.posts, 1, windowManagerTimeout);
        // After the settings reopen, the main window is active again.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, windowManagerTimeout);

        hideDockIcon->click();
        QVERIFY(!f.defaults.boolValue(SettingsKeys::hideDockIcon));
        QTRY_VERIFY_WITH_TIMEOUT(!X11Ewmh::instance()->stateNames(window.winId()).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), windowManagerTimeout);
    }

    // Without the desktop's notification service an announcement is the tray's balloon, cut to what a
    // notification shows as the service's would be.
    void theTraysBalloonShowsAsMuchAsANotification()
    {
        Fixture f;
        f.delegate.applicationDidFinishLaunching();
        QTRY_COMPARE_WITH_TIMEOUT(visibleTrayIcons(), 1, windowManagerTimeout);
        // Four UTF-8 bytes encode one character above U+FFFF, which QString stores as a surrogate
        // pair. The 100000 repeats put the body far past bodyLimit, so the cut lands among pairs.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString text = QStringLiteral("Kivo a") + emoji.repeated(100000) + QStringLiteral(" is available.");
        Q_EMIT f.updates.announced({UpdaterController::Announcement::Kind::UpdateAvailable,
                                    QStringLiteral("A new version of Kivo is available"), text, {}});
        QWidget *balloon = nullptr;
        // The lambda runs again on every try. The assignment keeps the visible QBalloonTip once it
        // is found.
        QTRY_VERIFY_WITH_TIMEOUT((balloon = [] {
                                     for (QWidget *window : QApplication::topLevelWidgets()) {
                                         if (window->inherits("QBalloonTip") && window->isVisible())
                                             return window;
                                     }
                                     return static_cast<QWidget *>(nullptr);
                                 }()),
                                 windowManagerTimeout);
        QStringList texts;
        for (QLabel *label : balloon->findChildren<QLabel *>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("A new version of Kivo is available")));
        QString shown;
        // The label that starts like the body is the text that was shown.
        for (const QString &label : texts) {
            if (label.startsWith(QStringLiteral("Kivo a")))
                shown = label;
        }
        // On failure, the message gives the first 200 characters of all labels joined.
        QVERIFY2(!shown.isEmpty(), qPrintable(texts.join(u'|').left(200)));
        QVERIFY(shown.size() <= DesktopNotifier::bodyLimit);
        // The cut text ends in an ellipsis, U+2026. isValidUtf16 then shows that no surrogate pair
        // was split.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.isValidUtf16());
        // Closed here so that cleanup's wait for zero icons is not held up.
        balloon->close();
    }

    void aLoginItemThatCannotBeRegisteredIsTurnedOffAndShown()
    {
        // A file where the autostart folder belongs: the entry cannot be written.
        QFile blocker(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"));
        // A plain file where the autostart folder should be, so the login entry cannot be written.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The login setting lives in the standard defaults, not in the fixture's file.
        UserDefaults::standard().setBool(SettingsKeys::launchAtLogin, true);
        Fixture f;
        f.delegate.applicationDidFinishLaunching();
        // Launching turns the setting off again and shows a message explaining why.
        QVERIFY(!UserDefaults::standard().boolValue(SettingsKeys::launchAtLogin));
        QVERIFY(f.delegate.loginItemMessage());
        QTRY_VERIFY_WITH_TIMEOUT(f.delegate.loginItemMessage()->isVisible(), windowManagerTimeout);
        QVERIFY(f.delegate.loginItemMessage()->text().startsWith(QStringLiteral("Kivo could not be set to open at login.")));
        f.delegate.loginItemMessage()->close();
        // Removes the blocking file so that later runs can create the folder.
        blocker.remove();
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_AppDelegate.moc"
