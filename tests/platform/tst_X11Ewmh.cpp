// kivo-test-env: x11
#include "platform/X11Ewmh.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace {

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
        QVERIFY(X11Ewmh::instance());
    }

    void statesBeforeAndAfterTheWindowIsShown()
    {
        X11Ewmh *x11 = X11Ewmh::instance();
        QWindow window;
        window.resize(200, 200);
        window.create();
        x11->setStates(window.winId(), {X11Ewmh::State::Above, X11Ewmh::State::SkipTaskbar}, true);
        x11->setOnAllDesktops(window.winId(), true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(x11->isManaged(window.winId()));
        QTRY_VERIFY(hasState(window, QStringLiteral("_NET_WM_STATE_ABOVE")));
        QVERIFY(hasState(window, QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QCOMPARE(x11->desktop(window.winId()), X11Ewmh::allDesktops);

        x11->setStates(window.winId(), {X11Ewmh::State::Above}, false);
        x11->setOnAllDesktops(window.winId(), false);
        QTRY_VERIFY(!hasState(window, QStringLiteral("_NET_WM_STATE_ABOVE")));
        QVERIFY(hasState(window, QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QTRY_COMPARE(x11->desktop(window.winId()), 0u);
    }

    void activationRaisesAndUnminimises()
    {
        X11Ewmh *x11 = X11Ewmh::instance();
        QWindow first;
        QWindow second;
        for (QWindow *window : {&first, &second}) {
            window->resize(200, 200);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        first.showMinimized();
        QTRY_VERIFY(!first.isExposed());
        x11->activate(first.winId());
        QTRY_COMPARE(QGuiApplication::focusWindow(), &first);
        QVERIFY(first.isExposed());
    }

    void workAreaLeavesOutThePanel()
    {
        const std::optional<QRect> area = X11Ewmh::instance()->workArea();
        QVERIFY(area);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(screen.contains(*area));
        // The test panel takes a strip of the screen.
        QVERIFY(area->height() < screen.height());
    }

    void noCompositorUnderTheTestServer()
    {
        QVERIFY(!X11Ewmh::instance()->compositorRunning());
    }
};

QTEST_MAIN(X11EwmhTest)
#include "tst_X11Ewmh.moc"
