/*
 * Checks how WindowPositioningService snaps a window to the edges of a visible area. The static
 * helpers targetFrame and animationDuration are tested on their own. moveWindow and
 * combineMovement are then tested on an unshown QWidget. A fixture gives the service a clock that
 * reads a field the tests advance by hand, so start times and the progress estimate of a re-aimed
 * move come out exact. The end of each sequence is awaited through the sequenceEnded signal.
 * Presses made while a move runs are expected to join the running sequence, and a press after it
 * ends starts a new one from the window's current frame.
 */
#include "app/state/WindowPositioningService.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using Position = WindowPositioningService::WindowPosition;
using Positions = QSet<Position>;

// QTest data columns need a registered metatype, so this lets a set of positions be a column in
// targetFrame_data.
Q_DECLARE_METATYPE(Positions)

namespace {

// The area spans x 0 to 1280 and y 30 to 800. A 300 by 480 frame snapped right lands at x 1280 -
// 300 = 980, and snapped down at y 30 + 770 - 480 = 320.
const QRect visible(0, 30, 1280, 770);

// A service on a clock the test moves by hand, and a window to move.
struct Fixture {
    // Seconds as the service sees them. moveWindow records this value as the animation start, so
    // the tests step it to place a second press a known time into a move.
    double now = 10;
    WindowPositioningService service{[this] { return now; }};
    QWidget window;

    // The window is never shown; the tests only read and compare its frame geometry.
    explicit Fixture(const QRect &frame)
    {
        window.setGeometry(frame);
    }
};

}

class WindowPositioningServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row snaps base within visible. A side puts one edge flush with the matching edge of the
    // area and keeps the other axis: top, for example, puts y at 30 and leaves x at 500.
    void targetFrame_data()
    {
        QTest::addColumn<Positions>("positions");
        QTest::addColumn<QRect>("base");
        QTest::addColumn<QRect>("expected");
        const QRect base(500, 300, 300, 480);
        QTest::newRow("left") << Positions{Position::Left} << base << QRect(0, 300, 300, 480);
        QTest::newRow("right") << Positions{Position::Right} << base << QRect(980, 300, 300, 480);
        QTest::newRow("top") << Positions{Position::Top} << base << QRect(500, 30, 300, 480);
        QTest::newRow("bottom") << Positions{Position::Bottom} << base << QRect(500, 320, 300, 480);
        QTest::newRow("top left") << Positions{Position::Left, Position::Top} << base << QRect(0, 30, 300, 480);
        // Left and right together cancel, leaving only the bottom snap: y becomes 320 and x stays
        // at 500.
        QTest::newRow("opposites cancel") << Positions{Position::Left, Position::Right, Position::Bottom} << base
                                          << QRect(500, 320, 300, 480);
        // A 1500-wide frame snapped right on the 1280-wide area gets x = 1280 - 1500 = -220. The
        // size is kept, and the left edge overhangs instead of being clamped.
        QTest::newRow("wider than the screen overhangs")
            << Positions{Position::Right} << QRect(100, 100, 1500, 480) << QRect(-220, 100, 1500, 480);
    }

    void targetFrame()
    {
        QFETCH(Positions, positions);
        QFETCH(QRect, base);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPositioningService::targetFrame(positions, base, visible), expected);
    }

    // dx and dy give the distance of the move. The rows pin 0.12 s for no distance, 0.2 s for 900
    // across and 0.4 s for the longer moves.
    void animationDuration_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<double>("seconds");
        QTest::newRow("no distance") << 0 << 0 << 0.12;
        QTest::newRow("900 across") << 900 << 0 << 0.2;
        QTest::newRow("1800 across") << 1800 << 0 << 0.4;
        QTest::newRow("1000 down") << 0 << 1000 << 0.4;
        QTest::newRow("far") << 5000 << 5000 << 0.4;
    }

    void animationDuration()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(double, seconds);
        const QRect from(0, 0, 300, 480);
        // The frame is shifted by -dy, so the dy rows move the frame upward.
        QCOMPARE(WindowPositioningService::animationDuration(from, from.translated(dx, -dy)), seconds);
    }

    // A single press. Right after moveWindow, the service reports the start frame, the target and
    // the clock reading. Once sequenceEnded fires, all of that state is cleared, the accumulated
    // set is empty and the window sits at the target.
    void aSnapMovesTheWindowAndEndsTheSequence()
    {
        Fixture f(QRect(500, 300, 300, 480));
        QSignalSpy ended(&f.service, &WindowPositioningService::sequenceEnded);
        f.service.moveWindow(&f.window, Position::Left, visible);
        QVERIFY(f.service.isAnimating());
        QCOMPARE(f.service.accumulatedMovements(), Positions{Position::Left});
        QCOMPARE(f.service.currentAnimationStartFrame(), f.window.frameGeometry());
        QCOMPARE(f.service.currentAnimationTargetFrame(), QRect(0, 300, 300, 480));
        QCOMPARE(f.service.animationStartTime(), 10.0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(f.window.frameGeometry().topLeft(), QPoint(0, 300));
        QVERIFY(!f.service.isAnimating());
        QVERIFY(f.service.accumulatedMovements().isEmpty());
        QVERIFY(!f.service.currentAnimationStartFrame());
        QVERIFY(!f.service.animationStartTime());
    }

    void pressesDuringAMoveMakeACorner()
    {
        Fixture f(QRect(500, 300, 300, 480));
        QSignalSpy ended(&f.service, &WindowPositioningService::sequenceEnded);
        f.service.moveWindow(&f.window, Position::Left, visible);
        f.now += 0.1;
        f.service.combineMovement(&f.window, Position::Top, visible);
        // The second press re-aims the running move, which counts as a second animation
        // generation, and joins Left and Top into the top-left target (0, 30).
        QCOMPARE(f.service.animationGeneration(), 2);
        QCOMPARE(f.service.currentAnimationTargetFrame(), QRect(0, 30, 300, 480));
        // 0.1 s into a 0.12 s move: p = 5/6, smoothstep puts the estimate 0.926 of the way.
        QCOMPARE(f.service.currentAnimationStartFrame()->x(), 37);
        // The re-aimed move starts at the clock reading of the second press.
        QCOMPARE(f.service.animationStartTime(), 10.1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(f.window.frameGeometry().topLeft(), QPoint(0, 30));
    }

    // Left, Top, then Right: the opposite Left and Right drop out, and the target is taken from
    // the sequence's starting frame. The window therefore ends at (500, 30) with its x unchanged.
    void oppositePressesReturnToWhereTheSequenceBegan()
    {
        Fixture f(QRect(500, 300, 300, 480));
        QSignalSpy ended(&f.service, &WindowPositioningService::sequenceEnded);
        f.service.moveWindow(&f.window, Position::Left, visible);
        f.now += 0.05;
        f.service.combineMovement(&f.window, Position::Top, visible);
        f.now += 0.05;
        f.service.combineMovement(&f.window, Position::Right, visible);
        QCOMPARE(f.service.currentAnimationTargetFrame(), QRect(500, 30, 300, 480));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(f.window.frameGeometry().topLeft(), QPoint(500, 30));
    }

    // A repeated direction adds nothing: the set stays {Right} and the target stays at x 980.
    void theSameDirectionTwiceKeepsTheTarget()
    {
        Fixture f(QRect(500, 300, 300, 480));
        f.service.moveWindow(&f.window, Position::Right, visible);
        f.service.combineMovement(&f.window, Position::Right, visible);
        QCOMPARE(f.service.currentAnimationTargetFrame(), QRect(980, 300, 300, 480));
        QCOMPARE(f.service.accumulatedMovements(), Positions{Position::Right});
    }

    // The superseded first animation does not end the sequence by itself. There is one signal
    // after the re-aimed move, and none in the next 500 ms, which is longer than the 0.4 s maximum
    // in the duration table.
    void aReAimedMoveEndsTheSequenceOnce()
    {
        Fixture f(QRect(500, 300, 300, 480));
        QSignalSpy ended(&f.service, &WindowPositioningService::sequenceEnded);
        f.service.moveWindow(&f.window, Position::Left, visible);
        f.service.combineMovement(&f.window, Position::Bottom, visible);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(f.service.animationGeneration(), 2);
        QVERIFY(!f.service.isAnimating());
        QTest::qWait(500);
        QCOMPARE(ended.size(), 1);
    }

    // After the first sequence ends at (0, 30), a Bottom press starts afresh from there: x stays 0
    // and y goes to 320, with no Left or Top carried over.
    void aNewSequenceStartsFromTheCurrentFrame()
    {
        Fixture f(QRect(500, 300, 300, 480));
        QSignalSpy ended(&f.service, &WindowPositioningService::sequenceEnded);
        f.service.moveWindow(&f.window, Position::Left, visible);
        f.service.combineMovement(&f.window, Position::Top, visible);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        f.service.moveWindow(&f.window, Position::Bottom, visible);
        QCOMPARE(f.service.currentAnimationTargetFrame(), QRect(0, 320, 300, 480));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 5000);
    }
};

QTEST_MAIN(WindowPositioningServiceTest)
#include "tst_WindowPositioningService.moc"
