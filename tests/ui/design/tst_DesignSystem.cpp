/*
 * Checks the design tokens: the spacing, radius and duration scales and the lookups from raw
 * numbers back to tokens, the padding and font helpers, the after() scheduler, the palette-driven
 * colours and the material fills. The colour tests set the application palette through
 * paletteWith. cleanup resets the palette to a default QPalette after each test, so that one
 * test's light or dark palette does not leak into the next.
 */
#include "platform/Compositor.h"
#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Material.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace DesignSystem;

namespace {

// Window and Base get one colour, the background; text and highlight are the colours that primary
// and accent are compared with.
QPalette paletteWith(const QColor &window, const QColor &text, const QColor &highlight)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Highlight, highlight);
    return palette;
}

}

class DesignSystemTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QApplication::setPalette(QPalette()); }

    void scalesHaveTheirValues()
    {
        // The expected values follow the order of allSpacings. Comparing whole lists also checks
        // the count and the order.
        const QList<qreal> spacings{1, 2, 4, 6, 8, 10, 12, 16, 24, 32};
        QList<qreal> actualSpacings;
        for (Spacing s : allSpacings)
            actualSpacings << value(s);
        QCOMPARE(actualSpacings, spacings);

        const QList<qreal> radii{4, 6, 8, 12, 16, 999};
        QList<qreal> actualRadii;
        for (Radius r : allRadii)
            actualRadii << value(r);
        QCOMPARE(actualRadii, radii);
        QCOMPARE(value(Radius::pill), 999.0);

        // Durations are compared in seconds, as seconds(d) returns them.
        const QList<double> durations{0.1, 0.15, 0.25, 0.5, 0.75, 1.5};
        QList<double> actualDurations;
        for (Duration d : allDurations)
            actualDurations << seconds(d);
        QCOMPARE(actualDurations, durations);
    }

    // A lookup only succeeds on an exact value from the scale. Any other value gives a result that
    // tests false: 5, 0, 998, 0.2 and 100 in these examples.
    void tokensFromRawValues()
    {
        QCOMPARE(spacing(32), Spacing::xxl);
        QCOMPARE(spacing(1), Spacing::one);
        QVERIFY(!spacing(5));
        QVERIFY(!spacing(0));
        QCOMPARE(radius(999), Radius::pill);
        QVERIFY(!radius(998));
        QCOMPARE(duration(0.1), Duration::fast);
        QCOMPARE(duration(1.5), Duration::notification);
        QVERIFY(!duration(0.2));
        QVERIFY(!duration(100));
    }

    void paddingAndFonts()
    {
        // Spacing::base gives 8 on all four sides, and bodyFont is 13 pixels.
        QCOMPARE(padding(Spacing::base), QMargins(8, 8, 8, 8));
        QCOMPARE(systemFont(12).pixelSize(), 12);
        QCOMPARE(bodyFont().pixelSize(), 13);
    }

    void afterRunsLaterOnTheContextThread()
    {
        QObject context;
        QThread *ranOn = nullptr;
        // after() returns before the callback runs, so ranOn is still null at first. QTRY then
        // turns the event loop until the callback fires.
        after(Duration::fast, &context, [&] { ranOn = QThread::currentThread(); });
        QVERIFY(!ranOn);
        QTRY_VERIFY_WITH_TIMEOUT(ranOn, 5000);
        QCOMPARE(ranOn, QThread::currentThread());

        // Scheduled from another thread, it still runs on the main thread.
        ranOn = nullptr;
        // The worker only schedules the callback. wait() makes sure the scheduling call has
        // finished before the test waits for the callback itself.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            after(Duration::fast, &context, [&] { ranOn = QThread::currentThread(); });
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(ranOn, 5000);
        // context was created on the main thread, so the callback runs there and not on the
        // worker.
        QCOMPARE(ranOn, qApp->thread());
    }

    void afterIsDroppedWithItsContext()
    {
        bool ran = false;
        auto *context = new QObject;
        after(Duration::fast, context, [&] { ran = true; });
        // The context is deleted before the fast delay ends, which should drop its callback.
        delete context;
        bool later = false;
        QObject probe;
        // Waiting for the probe's callback keeps the event loop running. ran staying false
        // afterwards shows that the deleted context's callback was dropped.
        after(Duration::hover, &probe, [&] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
        QVERIFY(!ran);
    }

    void colorsFollowTheLightOrDarkPalette()
    {
        // The spy is attached before the first palette change so that the change is counted. The
        // check only requires at least one emission.
        QSignalSpy changed(&Appearance::shared(), &Appearance::changed);
        QApplication::setPalette(paletteWith(Qt::white, Qt::black, QColor(0, 90, 200)));
        QVERIFY(!Appearance::shared().isDark());
        QCOMPARE(Colors::primary.resolve(), QColor(Qt::black));
        QCOMPARE(Colors::accent.resolve(), QColor(0, 90, 200));
        // success differs between light (52,199,89) and dark (48,209,88). These values are fixed
        // for each appearance rather than taken from the palette.
        QCOMPARE(Colors::success.resolve(), QColor(52, 199, 89));
        QCOMPARE(Colors::controlBackground.resolve(), QColor(Qt::white));
        QVERIFY(changed.count() >= 1);

        const int before = changed.count();
        QApplication::setPalette(paletteWith(QColor(30, 30, 30), Qt::white, QColor(10, 100, 220)));
        QVERIFY(changed.count() > before);
        // Whether the appearance is dark is decided from the palette: a 30,30,30 window with white
        // text turns isDark on.
        QVERIFY(Appearance::shared().isDark());
        QCOMPARE(Colors::primary.resolve(), QColor(Qt::white));
        QCOMPARE(Colors::accent.resolve(), QColor(10, 100, 220));
        QCOMPARE(Colors::success.resolve(), QColor(48, 209, 88));
        QCOMPARE(Colors::error.resolve(), QColor(255, 69, 58));
    }

    void derivedAndTwinTokens()
    {
        QApplication::setPalette(paletteWith(Qt::white, Qt::black, Qt::blue));
        const QColor secondary = Colors::secondary.resolve();
        // secondary is primary (black here) at half alpha. rgb() ignores alpha, so the colour and
        // the alpha are checked separately.
        QCOMPARE(secondary.rgb(), QColor(Qt::black).rgb());
        QVERIFY(qAbs(secondary.alphaF() - 0.5) < 0.01);
        QVERIFY(qAbs(Colors::tertiary.resolve().alphaF() - 0.3) < 0.01);
        QCOMPARE(Colors::destructive.resolve(), Colors::error.resolve());
        QCOMPARE(Colors::confirmation.resolve(), Colors::success.resolve());
        QCOMPARE(Colors::clear.resolve().alpha(), 0);
        QCOMPARE(Colors::warning.resolve(), QColor(255, 149, 0));
        QCOMPARE(Colors::info.resolve(), QColor(0, 122, 255));
        QVERIFY(qAbs(Colors::gray.opacity(0.1).resolve().alphaF() - 0.1) < 0.01);
        // Opacity multiplies the existing alpha: 128 (about 0.5) times 0.5 gives about 0.25.
        QVERIFY(qAbs(DesignColor(QColor(10, 20, 30, 128)).opacity(0.5).resolve().alphaF() - 0.25) < 0.01);
    }

    void materialsAreOpaqueWithoutACompositor()
    {
        QApplication::setPalette(paletteWith(Qt::white, Qt::black, Qt::blue));
        // Without a compositor, the flag passed to fill decides the result: false gives the opaque
        // window colour, and true still gives a translucent one.
        QVERIFY(!Compositor::isRunning());
        QCOMPARE(Materials::fill(Material::ultraThin, false), QColor(Qt::white));
        QVERIFY(Materials::fill(Material::ultraThin, true).alpha() < 255);
    }
};

QTEST_MAIN(DesignSystemTest)
#include "tst_DesignSystem.moc"
