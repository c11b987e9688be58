// kivo-test-env: x11
#include "platform/X11Ewmh.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

// Generous: the window manager answers slowly on a loaded machine.
constexpr int windowManagerTimeout = 30000;

namespace {

// Reads the window's state names afresh on each call, so a polling check sees changes the window
// manager makes later.
bool hasState(const QWindow &window, const QString &name)
{
    return X11Ewmh::instance()->stateNames(window.winId()).contains(name);
}

}

class X11EwmhTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Every test below dereferences the instance, so a null one stops the run here.
        QVERIFY(X11Ewmh::instance());
    }

    void statesBeforeAndAfterTheWindowIsShown()
    {
        X11Ewmh *x11 = X11Ewmh::instance();
        QWindow window;
        window.resize(200, 200);
        // create() makes the native window without showing it, so the first applyStates acts on a
        // withdrawn window. In these tests its last argument is true before show and false after.
        window.create();
        x11->applyStates(window.winId(), {{X11Ewmh::State::Above, true}, {X11Ewmh::State::SkipTaskbar, true}}, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, windowManagerTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(x11->isManaged(window.winId()), windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(hasState(window, QStringLiteral("_NET_WM_STATE_ABOVE")), windowManagerTimeout);
        QVERIFY(hasState(window, QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        // With Above set, the window is expected on all desktops; clearing Above below brings it
        // back to desktop 0.
        QCOMPARE(x11->desktop(window.winId()), X11Ewmh::allDesktops);

        // Only Above is listed, and SkipTaskbar must stay set: a state left out of the list is
        // left as it is.
        x11->applyStates(window.winId(), {{X11Ewmh::State::Above, false}}, false);
        QTRY_VERIFY_WITH_TIMEOUT(!hasState(window, QStringLiteral("_NET_WM_STATE_ABOVE")), windowManagerTimeout);
        QVERIFY(hasState(window, QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QTRY_COMPARE_WITH_TIMEOUT(x11->desktop(window.winId()), 0u, windowManagerTimeout);
    }

    // Added and removed states and the desktop in one call, on a withdrawn window and on a shown one.
    void mixedChangesInOneCall()
    {
        X11Ewmh *x11 = X11Ewmh::instance();
        QWindow window;
        window.resize(200, 200);
        window.create();
        const auto above = QStringLiteral("_NET_WM_STATE_ABOVE");
        const auto skipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
        const auto skipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");
        x11->applyStates(window.winId(),
                         {{X11Ewmh::State::Above, true}, {X11Ewmh::State::SkipTaskbar, true},
                          {X11Ewmh::State::SkipPager, false}},
                         true);
        // On a window not yet shown, the states read back at once, without waiting for the window
        // manager.
        QVERIFY(hasState(window, above));
        QVERIFY(hasState(window, skipTaskbar));
        QVERIFY(!hasState(window, skipPager));
        QCOMPARE(x11->desktop(window.winId()), X11Ewmh::allDesktops);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, windowManagerTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(x11->isManaged(window.winId()), windowManagerTimeout);
        // Clears Above and sets SkipPager in one call, while SkipTaskbar, not named, stays.
        x11->applyStates(window.winId(), {{X11Ewmh::State::Above, false}, {X11Ewmh::State::SkipPager, true}}, false);
        QTRY_VERIFY_WITH_TIMEOUT(!hasState(window, above) && hasState(window, skipPager), windowManagerTimeout);
        QVERIFY(hasState(window, skipTaskbar));
        QTRY_COMPARE_WITH_TIMEOUT(x11->desktop(window.winId()), 0u, windowManagerTimeout);
    }

    void activationRaisesAndUnminimises()
    {
        X11Ewmh *x11 = X11Ewmh::instance();
        QWindow first;
        QWindow second;
        for (QWindow *window : {&first, &second}) {
            window->resize(200, 200);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window, windowManagerTimeout));
        }
        first.showMinimized();
        // Minimising hides the window, so it stops being exposed once the window manager has done
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!first.isExposed(), windowManagerTimeout);
        // A single activate call must both unminimise the window and give it focus.
        x11->activate(first.winId());
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &first, windowManagerTimeout);
        QVERIFY(first.isExposed());
    }

    void workAreaLeavesOutThePanel()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The test panel takes a strip of the screen once it is up.
        QTRY_VERIFY_WITH_TIMEOUT(X11Ewmh::instance()->workArea().value_or(screen).height() < screen.height(),
                                 windowManagerTimeout);
        // Dereferenced only after the poll, which passes only once workArea has a value; it must
        // then lie within the screen.
        QVERIFY(screen.contains(*X11Ewmh::instance()->workArea()));
    }
};

QTEST_MAIN(X11EwmhTest)
#include "tst_X11Ewmh.moc"
