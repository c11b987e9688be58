// kivo-test-env: x11
#include "app/state/AppState.h"
#include "app/state/SelectorManager.h"
#include "app/state/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/X11Ewmh.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Generous: the window manager answers slowly on a loaded machine.
constexpr int windowManagerTimeout = 30000;

namespace {

// A window titled "Kivo" with the three window buttons, like the main window.
class TestWindow : public QWidget {
public:
    // The buttons take their names from WindowManager::windowButtonNames, so both the manager and
    // the checks below can find each one with findChild. The 300 by 480 size is also what the
    // minimum-size check later expects.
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

    // True only when every named button is hidden. buttonsShown is not its negation, so a mix of
    // shown and hidden buttons fails both checks.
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

// Returns the EWMH state names X11Ewmh reports for the window's native id. winId() creates the
// native window if it has none yet.
QStringList states(const QWidget &window)
{
    return X11Ewmh::instance()->stateNames(window.winId());
}

// Shows the window, active, then minimises it and waits until the window manager has.
void showThenMinimise(TestWindow &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, windowManagerTimeout));
    window.showMinimized();
    // Waits on the window manager's HIDDEN state rather than Qt's, since callers then test what
    // the window manager does with the minimised window. A failed check here only leaves this
    // helper, so callers test QTest::currentTestFailed afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), windowManagerTimeout);
}

// Members are built in declaration order: the temporary directory first so the settings path
// exists, then the settings, then the application state built on them. windows is taken from that
// state and is not deleted here.
struct Fixture {
    QTemporaryDir root;
    // A new temporary directory for each fixture gives each test its own settings file, which
    // starts out absent.
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    AppState state{defaults};
    WindowManager *windows = state.windowManager();
};

}

class WindowManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Settings written before the window exists must be applied once it appears. With the three
    // keys set to true, the test expects the ABOVE state, the all-desktops value and hidden window
    // buttons.
    void seededSettingsApplyWhenTheWindowAppears()
    {
        Fixture f;
        for (const QString &key : {SettingsKeys::enableWindowHover, SettingsKeys::followBetweenSpaces,
                                   SettingsKeys::showTrafficLightButtons})
            f.defaults.setBool(key, true);
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window, windowManagerTimeout));
        // The active window titled Kivo becomes the manager's main window, and its minimum size is
        // pinned to the size it already had.
        QCOMPARE(f.windows->mainWindow(), &window);
        QCOMPARE(window.minimumSize(), QSize(300, 480));
        QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")), windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(X11Ewmh::instance()->desktop(window.winId()), X11Ewmh::allDesktops, windowManagerTimeout);
        QVERIFY(window.buttonsHidden());

        // A later change re-applies them to the same window.
        const WId id = window.winId();
        for (const QString &key : {SettingsKeys::enableWindowHover, SettingsKeys::followBetweenSpaces,
                                   SettingsKeys::showTrafficLightButtons})
            f.defaults.setBool(key, false);
        // The change is announced through the notification center only after all three values are
        // written.
        NotificationCenter::defaultCenter().post(NotificationName::windowSettingsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!states(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")), windowManagerTimeout);
        // Back from all desktops to desktop 0.
        QTRY_COMPARE_WITH_TIMEOUT(X11Ewmh::instance()->desktop(window.winId()), 0u, windowManagerTimeout);
        QVERIFY(window.buttonsShown());
        // The same native id and a still visible window show that re-applying neither recreates
        // nor hides the window.
        QCOMPARE(window.winId(), id);
        QVERIFY(window.isVisible());
    }

    // Only a stored boolean counts: the string yes under the key leaves the buttons shown. This is
    // checked on a window that is never shown.
    void buttonsFollowOnlyABooleanSetting()
    {
        Fixture f;
        f.defaults.setString(SettingsKeys::showTrafficLightButtons, QStringLiteral("yes"));
        TestWindow window;
        f.windows->updateWindowButtons(&window);
        QVERIFY(window.buttonsShown());
    }

    // With the model selector open, closing the main window is refused and hides the window
    // instead, which also closes the selector. Toggling then shows the window again and posts
    // exactly one request to focus the text input.
    void closingHidesAndToggleBringsItBack()
    {
        Fixture f;
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window, windowManagerTimeout));
        f.state.selectorManager()->toggleModelSelector();
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!f.state.selectorManager()->isModelSelectorVisible());

        // The observer object keys the subscription and lives to the end of the test. focusPosts
        // counts the posts made during the toggle.
        QObject observer;
        int focusPosts = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::focusTextInput,
                                                        [&](const Notification &) { ++focusPosts; });
        f.windows->toggleWindow();
        // The window is visible as soon as toggleWindow returns, while activation arrives later
        // through the window manager.
        QVERIFY(window.isVisible());
        QCOMPARE(focusPosts, 1);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, windowManagerTimeout);
        // The toggle asks the window manager which window is active: its record can follow Qt's focus
        // events on a loaded machine (as a user's second press of the hot key comes well after).
        QTRY_VERIFY_WITH_TIMEOUT(f.windows->isApplicationActive(), windowManagerTimeout);

        // In front and shown: the toggle hides the application.
        f.windows->toggleWindow();
        // Hidden on return, with no wait.
        QVERIFY(!window.isVisible());
    }

    // Leaving the window for another closes the selector; the focus taken away and handed straight back
    // (as the window manager does when its focus falls back after it unmapped another window) does not.
    void theSelectorClosesWhenTheWindowIsLeftNotWhenTheFocusFlickers()
    {
        Fixture f;
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window, windowManagerTimeout));
        SelectorManager *selector = f.state.selectorManager();
        selector->toggleModelSelector();
        QVERIFY(selector->isModelSelectorVisible());
        // The flicker as Qt reports it, the window active again straight after.
        QEvent deactivate(QEvent::WindowDeactivate);
        // sendEvent delivers each event at once, so the deactivation and the reactivation reach
        // the window back to back, with no turn of the event loop between them.
        QApplication::sendEvent(&window, &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        // Waiting twice the grace period gives any delayed close time to fire.
        QTest::qWait(WindowManager::resignGraceMilliseconds * 2);
        QVERIFY(selector->isModelSelectorVisible());

        // A real switch to another window, made through the window manager, must close the
        // selector within QTRY's default timeout.
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, windowManagerTimeout));
        QTRY_VERIFY(!selector->isModelSelectorVisible());
    }

    // Toggling a minimised window restores and activates it. Qt's active window, the window
    // manager's HIDDEN state and Qt's minimised flag are each awaited separately, since each can
    // lag.
    void toggleUnminimises()
    {
        Fixture f;
        TestWindow window;
        showThenMinimise(window);
        // QVERIFY inside the helper only returned from the helper, so the test stops here if it
        // failed.
        if (QTest::currentTestFailed())
            return;
        f.windows->toggleWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), windowManagerTimeout);
    }

    // After a capture, a minimised window stays minimised, while a window that was only hidden is
    // shown and activated.
    void afterACaptureTheWindowComesForwardUnlessMinimised()
    {
        Fixture f;
        TestWindow window;
        showThenMinimise(window);
        if (QTest::currentTestFailed())
            return;
        f.windows->bringForwardAfterCapture();
        // Nothing is meant to change here, so a fixed pause stands in for an awaited condition.
        QTest::qWait(300);
        QVERIFY(window.isMinimized());
        QVERIFY(states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));

        window.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), windowManagerTimeout);
        window.hide();
        // The hidden, not minimised window is shown before the call returns, and it becomes active
        // once the window manager follows.
        f.windows->bringForwardAfterCapture();
        QVERIFY(window.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, windowManagerTimeout);
    }

    // Closing the main window also hides the application's other windows, here one titled Kivo
    // Settings. Bringing the main window forward shows them all again before the call returns.
    void hidingTheApplicationHidesEveryWindowAndShowingBringsThemBack()
    {
        Fixture f;
        TestWindow window;
        QWidget other;
        other.setWindowTitle(QStringLiteral("Kivo Settings"));
        window.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other, windowManagerTimeout));
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(!other.isVisible());
        // findMainWindow finds the hidden window by its title alone.
        f.windows->bringForward(f.windows->findMainWindow());
        QVERIFY(window.isVisible());
        QVERIFY(other.isVisible());
        // Any other window simply closes.
        QVERIFY(other.close());
    }

    // The main window is picked by title alone, even before it is shown. Once the window is
    // retitled it is no longer picked, and its close is no longer turned into a hide.
    void onlyTheWindowTitledKivoIsTheMainWindow()
    {
        Fixture f;
        TestWindow window;
        QCOMPARE(f.windows->findMainWindow(), &window);
        window.setWindowTitle(QStringLiteral("Something else"));
        QCOMPARE(f.windows->findMainWindow(), nullptr);
        window.show();
        QVERIFY(window.close());
    }

    // Before any window was ever active, the main window is the window titled "Kivo", however it got that
    // title: before the manager was made, after it, or while it was still a child of another widget; a
    // window whose title changes away, a child with the title and a window gone are not it.
    void theMainWindowIsFoundBeforeItWasEverActive_data()
    {
        // Each row says when and how the window gets the Kivo title. The test applies the title at
        // that point.
        QTest::addColumn<QString>("how");
        QTest::newRow("titled before the manager") << QStringLiteral("before");
        QTest::newRow("titled after the manager") << QStringLiteral("after");
        QTest::newRow("retitled to Kivo") << QStringLiteral("retitled");
        QTest::newRow("titled as a child, then made a window") << QStringLiteral("child");
    }

    void theMainWindowIsFoundBeforeItWasEverActive()
    {
        QFETCH(QString, how);
        // In the child row the window starts as holder's child and holder owns it. In the other
        // rows owned deletes it.
        QWidget holder;
        auto *window = new QWidget(how == QStringLiteral("child") ? &holder : nullptr);
        const std::unique_ptr<QWidget> owned(how == QStringLiteral("child") ? nullptr : window);
        if (how == QStringLiteral("before"))
            window->setWindowTitle(WindowManager::mainWindowTitle);
        // The fixture is made after the before row has titled the window, and before any other row
        // does.
        Fixture f;
        {
            // A second titled window lives in a nested scope. In the before row the window titled
            // earlier is the one found; in the other rows this one is found. Once the scope ends
            // this window is deleted and is no longer found.
            QWidget gone;
            gone.setWindowTitle(WindowManager::mainWindowTitle);
            QCOMPARE(f.windows->findMainWindow(), how == QStringLiteral("before") ? window : &gone);
        }
        if (how == QStringLiteral("retitled"))
            window->setWindowTitle(QStringLiteral("Kivo Settings"));
        // Apart from the before row, the window has no Kivo title yet (the retitled row gives it a
        // different title first), and the deleted window is not found.
        if (how != QStringLiteral("before"))
            QCOMPARE(f.windows->findMainWindow(), nullptr);
        if (how != QStringLiteral("before"))
            window->setWindowTitle(WindowManager::mainWindowTitle);
        if (how == QStringLiteral("child")) {
            QCOMPARE(f.windows->findMainWindow(), nullptr); // a child is no window
            // Once detached from holder, the window is owned by madeWindow below, which deletes it
            // before holder is destroyed.
            window->setParent(nullptr);
        }
        const std::unique_ptr<QWidget> madeWindow(how == QStringLiteral("child") ? window : nullptr);
        QCOMPARE(f.windows->findMainWindow(), window);
        QCOMPARE(f.windows->mainWindow(), nullptr); // never active
        // Retitling the window away drops it again.
        window->setWindowTitle(QStringLiteral("Something else"));
        QCOMPARE(f.windows->findMainWindow(), nullptr);
    }

    void settingsChangedBeforeTheFirstFrameApplyOnceExposed()
    {
        // Shown and activated, but not yet exposed, when the setting changes: the window gets the
        // states the settings hold once it has been painted.
        Fixture f;
        TestWindow window;
        window.show();
        // The setting changes after show() but before the window is active or exposed. The check
        // then waits for the state to appear.
        f.defaults.setBool(SettingsKeys::enableWindowHover, true);
        NotificationCenter::defaultCenter().post(NotificationName::windowSettingsChanged);
        QVERIFY(QTest::qWaitForWindowActive(&window, windowManagerTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")), windowManagerTimeout);
    }

    // Hiding taskbar entries sets SKIP_TASKBAR and SKIP_PAGER on shown windows, on windows shown
    // afterwards and on windows created while hidden. Clearing the setting removes them again.
    void hiddenTaskbarEntries()
    {
        Fixture f;
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, windowManagerTimeout));
        // Made but hidden while the setting changes: it follows the setting when it is shown.
        QWidget hidden;
        // winId() creates the native window without showing it.
        hidden.winId();
        f.windows->setTaskbarEntriesHidden(true);
        QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")), windowManagerTimeout);
        QWidget later;
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later, windowManagerTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(states(later).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), windowManagerTimeout);
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden, windowManagerTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(states(hidden).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), windowManagerTimeout);
        f.windows->setTaskbarEntriesHidden(false);
        QTRY_VERIFY_WITH_TIMEOUT(!states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), windowManagerTimeout);
    }

    // Snapping moves the main window within the EWMH work area. The end of each sequence is
    // counted through sequenceEnded, and presses made back to back share one sequence.
    void snapsToTheWorkArea()
    {
        Fixture f;
        TestWindow window;
        // The window is placed away from the edges so each snap has a distance to cover.
        window.move(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, windowManagerTimeout));
        const QRect area = WindowManager::visibleFrame(&window);
        // visibleFrame is expected to equal the work area the window manager publishes.
        QCOMPARE(area, *X11Ewmh::instance()->workArea());
        WindowPositioningService *snapping = f.windows->windowPositioningService();
        QSignalSpy ended(snapping, &WindowPositioningService::sequenceEnded);

        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Left);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().left(), area.left(), windowManagerTimeout);

        // A new sequence starts from the current frame, so after the bottom snap the left edge is
        // still on the area's left.
        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Bottom);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().bottom(), area.bottom(), windowManagerTimeout);
        QCOMPARE(window.frameGeometry().left(), area.left());

        // Two presses in a row join one sequence, so the count rises by one and the window reaches
        // the top-right corner.
        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Right);
        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Top);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().topRight(), area.topRight(), windowManagerTimeout);

        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Left);
        f.windows->snapMainWindow(WindowPositioningService::WindowPosition::Top);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 4, windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().topLeft(), area.topLeft(), windowManagerTimeout);
        // Snapping moves the frame without resizing the window.
        QCOMPARE(window.size(), QSize(300, 480));
    }
};

QTEST_MAIN(WindowManagerTest)
#include "tst_WindowManager.moc"
