// kivo-test-env: x11
#include "app/AppState.h"
#include "app/SelectorManager.h"
#include "app/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/X11Ewmh.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A window titled "Kivo" with the three window buttons, like the main window.
class TestWindow : public QWidget {
public:
    // The title "Kivo" is what findMainWindow matches. Each QToolButton takes its object name from
    // windowButtonNames, so findChild can reach it by name.
    TestWindow()
    {
        setWindowTitle(QStringLiteral("Kivo"));
        resize(300, 480);
        auto *layout = new QVBoxLayout(this);
        for (const QString &name : WindowManager::windowButtonNames) {
            auto *button = new QToolButton(this);
            button->setObjectName(name);
            layout->addWidget(button);
        }
    }

    // buttonsHidden and buttonsShown are not negations of each other: with some buttons hidden and
    // some shown, both return false.
    bool buttonsHidden() const
    {
        return std::all_of(WindowManager::windowButtonNames.cbegin(), WindowManager::windowButtonNames.cend(),
                           [this](const QString &name) { return findChild<QWidget *>(name)->isHidden(); });
    }
    bool buttonsShown() const
    {
        return std::none_of(WindowManager::windowButtonNames.cbegin(), WindowManager::windowButtonNames.cend(),
                            [this](const QString &name) { return findChild<QWidget *>(name)->isHidden(); });
    }
};

// Reads the names of the _NET_WM_STATE atoms that the X server holds for the window.
QStringList states(const QWidget &window)
{
    return X11Ewmh::instance()->stateNames(window.winId());
}

struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    AppState state{defaults};
    // Points at the WindowManager owned by state; it stays valid only as long as the fixture
    // lives.
    WindowManager *windows = state.windowManager();
};

}

class WindowManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seededSettingsApplyWhenTheWindowAppears()
    {
        Fixture f;
        for (const QString &key : {SettingsKeys::enableWindowHover, SettingsKeys::followBetweenSpaces,
                                   SettingsKeys::showTrafficLightButtons})
            f.defaults.setBool(key, true);
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(f.windows->mainWindow(), &window);
        QCOMPARE(window.minimumSize(), QSize(300, 480));
        QTRY_VERIFY(states(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
        QTRY_COMPARE(X11Ewmh::instance()->desktop(window.winId()), X11Ewmh::allDesktops);
        QVERIFY(window.buttonsHidden());

        // A later change re-applies them to the same window.
        const WId id = window.winId();
        for (const QString &key : {SettingsKeys::enableWindowHover, SettingsKeys::followBetweenSpaces,
                                   SettingsKeys::showTrafficLightButtons})
            f.defaults.setBool(key, false);
        // The values are changed first and then the notification is posted, which makes the window
        // manager apply them again.
        NotificationCenter::defaultCenter().post(NotificationName::windowSettingsChanged);
        QTRY_VERIFY(!states(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
        // Without the follow-between-spaces setting, the window goes back to desktop 0 instead of
        // all desktops.
        QTRY_COMPARE(X11Ewmh::instance()->desktop(window.winId()), 0u);
        QVERIFY(window.buttonsShown());
        QCOMPARE(window.winId(), id);
        QVERIFY(window.isVisible());
    }

    void buttonsFollowOnlyABooleanSetting()
    {
        Fixture f;
        // A string value under a boolean key leaves the buttons shown.
        f.defaults.setString(SettingsKeys::showTrafficLightButtons, QStringLiteral("yes"));
        TestWindow window;
        f.windows->updateWindowButtons(&window);
        QVERIFY(window.buttonsShown());
    }

    void closingHidesAndToggleBringsItBack()
    {
        Fixture f;
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.state.selectorManager()->toggleModelSelector();
        // close() on the main window is refused and the window is hidden instead. The model
        // selector opened just before is hidden along with it.
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!f.state.selectorManager()->isModelSelectorVisible());

        QObject observer;
        int focusPosts = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::focusTextInput,
                                                        [&](const Notification &) { ++focusPosts; });
        // Bringing the window back posts focusTextInput exactly once.
        f.windows->toggleWindow();
        QVERIFY(window.isVisible());
        QCOMPARE(focusPosts, 1);
        QTest::qWait(1000);
        qDebug() << "focus" << window.winId() << QApplication::activeWindow() << QGuiApplication::focusWindow() << QGuiApplication::applicationState() << window.windowHandle()->isVisible() << window.windowHandle()->isExposed();
        QProcess::execute("sh", {"-c", "xdotool getwindowfocus; xprop -root _NET_ACTIVE_WINDOW"});
        QTRY_COMPARE(QApplication::activeWindow(), &window);

        // In front and shown: the toggle hides the application.
        f.windows->toggleWindow();
        QVERIFY(!window.isVisible());
    }

    void toggleUnminimises()
    {
        Fixture f;
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.showMinimized();
        QTRY_VERIFY(states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
        // The toggle must also lift the minimised state, seen by _NET_WM_STATE_HIDDEN leaving the
        // window's states.
        f.windows->toggleWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_VERIFY(!states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
        QVERIFY(!window.isMinimized());
    }

    void hidingTheApplicationHidesEveryWindowAndShowingBringsThemBack()
    {
        Fixture f;
        TestWindow window;
        QWidget other;
        other.setWindowTitle(QStringLiteral("Kivo Settings"));
        window.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // Closing the main window hides the application, so the settings window goes away too;
        // bringForward then shows both again.
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(!other.isVisible());
        f.windows->bringForward(f.windows->findMainWindow());
        QVERIFY(window.isVisible());
        QVERIFY(other.isVisible());
        // Any other window simply closes.
        QVERIFY(other.close());
    }

    void onlyTheWindowTitledKivoIsTheMainWindow()
    {
        Fixture f;
        TestWindow window;
        // Matching is by title alone and works for a window that was never shown; after a rename,
        // nothing matches.
        QCOMPARE(f.windows->findMainWindow(), &window);
        window.setWindowTitle(QStringLiteral("Something else"));
        QCOMPARE(f.windows->findMainWindow(), nullptr);
        window.show();
        QVERIFY(window.close());
    }

    void hiddenTaskbarEntries()
    {
        Fixture f;
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The flag applies to windows already open and to windows shown later, and clearing it
        // removes the state again.
        f.windows->setTaskbarEntriesHidden(true);
        QTRY_VERIFY(states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")));
        QWidget later;
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTRY_VERIFY(states(later).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        f.windows->setTaskbarEntriesHidden(false);
        QTRY_VERIFY(!states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    }

    void snapsToTheWorkArea()
    {
        Fixture f;
        TestWindow window;
        window.move(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = WindowManager::visibleFrame(&window);
        // visibleFrame for the window equals the work area the window manager publishes.
        QCOMPARE(area, *X11Ewmh::instance()->workArea());
        WindowPositioningService *snapping = f.windows->windowPositioningService();
        QSignalSpy ended(snapping, &WindowPositioningService::sequenceEnded);

        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Left);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QTRY_COMPARE(window.frameGeometry().left(), area.left());

        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Bottom);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 5000);
        QTRY_COMPARE(window.frameGeometry().bottom(), area.bottom());
        QCOMPARE(window.frameGeometry().left(), area.left());

        // Two snaps issued back to back end in one finished sequence, which is why the count only
        // goes to 3. The result is the top-right corner, and the size stays 300 × 480 throughout.
        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Right);
        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Top);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 5000);
        QTRY_COMPARE(window.frameGeometry().topRight(), area.topRight());
        QCOMPARE(window.size(), QSize(300, 480));
    }
};

QTEST_MAIN(WindowManagerTest)
#include "tst_WindowManager.moc"
