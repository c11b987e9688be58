// kivo-test-env: x11
#include "platform/X11KeyGrabber.h"
#include "support/KeyboardRemap.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs xdotool to completion and records a failure unless it exits with 0. QCOMPARE returns only
// from this helper, so the calling test keeps running after the failure is recorded.
void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

constexpr QKeyCombination ctrlAltSpace = Qt::ControlModifier | Qt::AltModifier | Qt::Key_Space;
constexpr QKeyCombination ctrlSuperLeft = Qt::ControlModifier | Qt::MetaModifier | Qt::Key_Left;

} // namespace

class X11KeyGrabberTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A test that stopped early leaves no key held down for the next one.
    void cleanup() { QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+space")}); }

    // Each row lists the lock keys to toggle on first, the xdotool key string to press and the
    // combination to grab. Every row expects exactly one release, carrying the grab's id 7,
    // whatever the lock state.
    void aReleaseActsOnceWhateverLockKeysAreOn_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QKeyCombination>("combination");
        QTest::newRow("plain") << QStringList() << "ctrl+alt+space" << ctrlAltSpace;
        QTest::newRow("NumLock") << QStringList{"Num_Lock"} << "ctrl+alt+space" << ctrlAltSpace;
        QTest::newRow("CapsLock") << QStringList{"Caps_Lock"} << "ctrl+alt+space" << ctrlAltSpace;
        QTest::newRow("both") << QStringList{"Num_Lock", "Caps_Lock"} << "ctrl+alt+space" << ctrlAltSpace;
        QTest::newRow("Super and an arrow") << QStringList() << "ctrl+super+Left" << ctrlSuperLeft;
        QTest::newRow("a letter") << QStringList{"Caps_Lock"} << "ctrl+alt+c"
                                  << (Qt::ControlModifier | Qt::AltModifier | Qt::Key_C);
    }

    // Num Lock and Caps Lock change the modifier state that arrives with the key, and the grab
    // must still match. After the release, the same lock keys are toggled again, so each row ends
    // with the lock state it started with.
    void aReleaseActsOnceWhateverLockKeysAreOn()
    {
        QFETCH(QStringList, locks);
        QFETCH(QString, keys);
        QFETCH(QKeyCombination, combination);
        // connect() yields null when it cannot reach the X server, and QVERIFY ends the test
        // there.
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(7, combination), KeyGrabber::Result::Grabbed);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        for (const QString &lock : locks)
            xdotool({"key", lock});
        xdotool({"key", keys});
        // QTRY_COMPARE keeps running the event loop until the count reaches 1 or the macro's
        // default timeout runs out.
        QTRY_COMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toInt(), 7);
        // Lock keys back off for the next row.
        for (const QString &lock : locks)
            xdotool({"key", lock});
        // The pause and recheck show that neither the lock-key presses nor a repeat of the
        // combination produced a second release.
        QTest::qWait(150);
        QCOMPARE(released.count(), 1);
    }

    // The combination is held for 1.2 s with keydown, so presses from auto-repeat arrive while it
    // is held. None of them may emit a release. Only letting go emits one, and 200 ms later there
    // is still only that one.
    void holdingTheKeyActsOnceOnRelease()
    {
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(1, ctrlAltSpace), KeyGrabber::Result::Grabbed);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        xdotool({"keydown", "ctrl+alt+space"});
        // Long enough for the server's auto-repeat to start.
        QTest::qWait(1200);
        QCOMPARE(released.count(), 0);
        // Space goes up while Ctrl and Alt are still down, so the key's release arrives with the
        // modifiers held.
        xdotool({"keyup", "space"});
        xdotool({"keyup", "ctrl+alt"});
        QTRY_COMPARE(released.count(), 1);
        QTest::qWait(200);
        QCOMPARE(released.count(), 1);
    }

    // A key pressed while the grabber waits on the server for something else is read with that reply,
    // past the socket's notice: it still acts.
    void aPressReadDuringAnotherGrabStillActs()
    {
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(1, ctrlAltSpace), KeyGrabber::Result::Grabbed);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        // No event processing in between: the press and release wait in the grabber's socket.
        xdotool({"key", "ctrl+alt+space"});
        QCOMPARE(grabber->grab(2, ctrlSuperLeft), KeyGrabber::Result::Grabbed);
        QTRY_COMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toInt(), 1);
    }

    // A new layout puts the key elsewhere: the grab follows it. A change that leaves it in place (as
    // switching between two keyboards does) keeps the grab as it is.
    void aGrabFollowsTheKeyToAnotherKeycode()
    {
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(1, ctrlAltSpace), KeyGrabber::Result::Grabbed);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        {
            // The block limits the remap's lifetime. The wait after the block gives the grabber
            // time to read the change that follows when the remap is destroyed.
            KeyboardRemap remap(X11KeyGrabber::keysymForKey(Qt::Key_Space));
            QVERIFY(remap.isValid());
            QTest::qWait(200); // the grabber reads the change
            xdotool({"key", "ctrl+alt+space"});
            QTRY_COMPARE(released.count(), 1);
        }
        QTest::qWait(200); // and the change back
        xdotool({"key", "ctrl+alt+space"});
        QTRY_COMPARE(released.count(), 2);
    }

    // A second connection holding Ctrl+Alt+Space makes the same grab come back Refused. That
    // refusal does not stop this grabber from grabbing Ctrl+Super+Left, which fires with id 1.
    // Once the other connection ungrabs, id 0 can be grabbed again and becomes the second release.
    void aCombinationAnotherClientHoldsIsRefusedAloneAndUngrabbingFreesIt()
    {
        std::unique_ptr<X11KeyGrabber> other = X11KeyGrabber::connect();
        QVERIFY(other);
        QCOMPARE(other->grab(0, ctrlAltSpace), KeyGrabber::Result::Grabbed);

        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        QCOMPARE(grabber->grab(0, ctrlAltSpace), KeyGrabber::Result::Refused);
        QCOMPARE(grabber->grab(1, ctrlSuperLeft), KeyGrabber::Result::Grabbed);
        xdotool({"key", "ctrl+super+Left"});
        QTRY_COMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toInt(), 1);

        other->ungrab(0);
        QCOMPARE(grabber->grab(0, ctrlAltSpace), KeyGrabber::Result::Grabbed);
        xdotool({"key", "ctrl+alt+space"});
        QTRY_COMPARE(released.count(), 2);
        QCOMPARE(released.last().first().toInt(), 0);
    }

    // Both ids grab the same combination. After ungrab(2), a single press emits once, and only
    // with id 3.
    void twoIdsOnOneCombinationBothFireAndUngrabbingOneKeepsTheOther()
    {
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(2, ctrlAltSpace), KeyGrabber::Result::Grabbed);
        QCOMPARE(grabber->grab(3, ctrlAltSpace), KeyGrabber::Result::Grabbed);
        grabber->ungrab(2);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        xdotool({"key", "ctrl+alt+space"});
        QTRY_COMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toInt(), 3);
    }

    // A key with no modifiers is grabbed by itself. xdotool's XF86AudioMute is the key that
    // Qt::Key_VolumeMute stands for here.
    void aMediaKeyAloneIsGrabbed()
    {
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(4, QKeyCombination(Qt::Key_VolumeMute)), KeyGrabber::Result::Grabbed);
        QSignalSpy released(grabber.get(), &KeyGrabber::released);
        xdotool({"key", "XF86AudioMute"});
        QTRY_COMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toInt(), 4);
    }

    // A Qt key with no X keysym is reported Unsupported rather than grabbed. keysymForKey is
    // called on the class, with no connection, and is checked against two fixed keysyms.
    void keysWithoutAnX11KeyAreUnsupported()
    {
        std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
        QVERIFY(grabber);
        QCOMPARE(grabber->grab(0, Qt::ControlModifier | Qt::Key_MediaTogglePlayPause), KeyGrabber::Result::Unsupported);
        QCOMPARE(X11KeyGrabber::keysymForKey(Qt::Key_A), 0x61u);
        QCOMPARE(X11KeyGrabber::keysymForKey(Qt::Key_F12), 0xffc9u);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, and these tests need nothing more.
QTEST_GUILESS_MAIN(X11KeyGrabberTest)
#include "tst_X11KeyGrabber.moc"
