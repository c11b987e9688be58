// kivo-test-env: x11
#include "platform/Compositor.h"
#include "support/FakeCompositor.h"

#include <QGuiApplication>
#include <QTest>

class CompositorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheCompositingSelectionOfTheScreen()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The window manager of the test session does not composite.
        QVERIFY(!Compositor::isRunning());
        {
            FakeCompositor compositor;
            QVERIFY(compositor.isActive());
            // The calls of one pass of the event loop share an answer; the next pass asks again.
            QTRY_VERIFY(Compositor::isRunning());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Compositor::isRunning(), 10000);
    }
};

QTEST_MAIN(CompositorTest)
#include "tst_Compositor.moc"
