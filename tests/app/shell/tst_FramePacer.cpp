// kivo-test-env: x11
#include "app/shell/FramePacer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

// Counts its paints, and remembers which change the last one drew.
class Canvas : public QWidget {
public:
    using QWidget::QWidget;

    void change()
    {
        ++changes;
        update();
    }

    int changes = 0;
    int paints = 0;
    int drawnChange = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        drawnChange = changes;
        QPainter(this).fillRect(rect(), QColor::fromHsv(changes % 360, 200, 200));
    }
};

struct PacedWindow {
    PacedWindow()
    {
        window.resize(200, 200);
        canvas->setGeometry(0, 0, 200, 200);
        pacer = new FramePacer(&window);
        window.show();
    }

    QWidget window;
    Canvas *canvas = new Canvas(&window);
    FramePacer *pacer = nullptr;
};

} // namespace

class FramePacerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Changes as fast as the event loop turns, for a third of a second (longer on a slow machine, until
    // a few paints came), are drawn at most once a frame, yet drawn all along, and the last change is
    // drawn once they stop.
    void changesFasterThanFramesAreDrawnTogether()
    {
        PacedWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QTRY_VERIFY(w.canvas->paints > 0);
        const int before = w.canvas->paints;
        QElapsedTimer clock;
        clock.start();
        while ((clock.elapsed() < 300 || w.canvas->paints - before < 3) && clock.elapsed() < 30000) {
            w.canvas->change();
            QCoreApplication::processEvents();
        }
        const qint64 elapsed = clock.elapsed();
        const int paints = w.canvas->paints - before;
        const QString counts = QStringLiteral("%1 changes, %2 paints in %3 ms").arg(w.canvas->changes).arg(paints).arg(elapsed);
        QVERIFY2(paints <= elapsed / w.pacer->frameIntervalMs() + 2, qPrintable(counts));
        QVERIFY2(paints >= 3, qPrintable(counts));
        QTRY_COMPARE(w.canvas->drawnChange, w.canvas->changes);
    }

    // A change that follows a key or a click is drawn in the same turn of the event loop, even within the
    // frame of the last drawing.
    void changesAfterInputAreDrawnAtOnce()
    {
        PacedWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QTRY_VERIFY(w.canvas->paints > 0);
        for (const bool click : {false, true}) {
            QTest::qWait(2 * w.pacer->frameIntervalMs());
            w.canvas->change();
            QCoreApplication::processEvents(); // drawn at once: the last drawing is a frame ago
            QCOMPARE(w.canvas->drawnChange, w.canvas->changes);
            w.canvas->change(); // within the frame: waits for it
            QCoreApplication::processEvents();
            if (click)
                QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
            else
                QTest::keyClick(w.window.windowHandle(), Qt::Key_A);
            QCoreApplication::processEvents();
            QCOMPARE(w.canvas->drawnChange, w.canvas->changes);
        }
    }
};

QTEST_MAIN(FramePacerTest)
#include "tst_FramePacer.moc"
