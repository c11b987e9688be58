// kivo-test-env: x11
#include "app/state/HotKeyRegistry.h"
#include "engine/UserDefaults.h"
#include "platform/X11KeyGrabber.h"
#include "ui/settings/HotkeysSettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/StyledLabel.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The recorder on a real desktop, with the keys typed as the X server delivers them.
namespace {

void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

constexpr QKeyCombination ctrlAltJ = Qt::ControlModifier | Qt::AltModifier | Qt::Key_J;

} // namespace

class ShortcutRecorderOnX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The keyboard landing on a recorder (the Hotkeys page shown after a click elsewhere) starts nothing:
    // no grab, the hot keys stay, and Alt+Tab and a letter typed then store nothing.
    void theKeyboardLandingOnARecorderRecordsNothing()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath(QStringLiteral("Kivo.conf")));
        HotKeyRegistry registry(defaults);
        QVERIFY(registry.isGlobalAvailable());
        const std::optional<QKeySequence> before = registry.shortcut(QStringLiteral("toggleApp"));
        HotkeysSettingsView pane(registry, 16);
        pane.resize(520, 800);
        pane.show();
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane, 30000));
        ShortcutRecorder *recorder = pane.recorder(QStringLiteral("toggleApp"));
        recorder->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(recorder->hasFocus());
        QVERIFY(!recorder->isRecording());
        QVERIFY(!registry.isSuspended());
        QVERIFY(!QWidget::keyboardGrabber());
        xdotool({"key", "alt+Tab"});
        xdotool({"key", "q"});
        QTest::qWait(300);
        QCOMPARE(registry.shortcut(QStringLiteral("toggleApp")), before);
        QVERIFY(!registry.isSuspended());
        QVERIFY(!QWidget::keyboardGrabber());
    }

    void aCombinationAnotherProgramHoldsIsRecordedAndFlaggedAndALetterIsNeverGrabbed()
    {
        // Another program holds Ctrl+Alt+J.
        std::unique_ptr<X11KeyGrabber> other = X11KeyGrabber::connect();
        QVERIFY(other);
        QCOMPARE(other->grab(0, ctrlAltJ), KeyGrabber::Result::Grabbed);
        QSignalSpy otherReleased(other.get(), &KeyGrabber::released);

        QTemporaryDir root;
        UserDefaults defaults(root.filePath(QStringLiteral("Kivo.conf")));
        HotKeyRegistry registry(defaults);
        QVERIFY(registry.isGlobalAvailable());
        HotkeysSettingsView pane(registry, 16);
        pane.resize(520, 800);
        pane.show();
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane, 30000));
        ShortcutRecorder *recorder = pane.recorder(QStringLiteral("toggleApp"));
        auto *row = qobject_cast<ShortcutRow *>(recorder->parentWidget());
        QVERIFY(row);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTRY_VERIFY(recorder->isRecording());

        // A letter alone is refused; recording goes on.
        xdotool({"key", "q"});
        QTRY_VERIFY(row->availabilityNote()->text().startsWith(QStringLiteral("A global shortcut needs Ctrl, Alt or Super")));
        QVERIFY(recorder->isRecording());

        // The recorder's grab comes before the other program's: the combination reaches it.
        xdotool({"key", "ctrl+alt+j"});
        QTRY_COMPARE(registry.shortcut(QStringLiteral("toggleApp")), std::optional(QKeySequence(ctrlAltJ)));
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(otherReleased.count(), 0);
        QTRY_COMPARE(row->availabilityNote()->text(), QStringLiteral("Another program already uses this shortcut."));
        QCOMPARE(registry.availability(QStringLiteral("toggleApp")), HotKeyRegistry::Availability::Refused);
        // The other program has its key back, once the event loop has sent the end of the recorder's grab.
        QVERIFY(!QWidget::keyboardGrabber());
        QTRY_VERIFY(otherReleased.count() > 0 || (xdotool({"key", "ctrl+alt+j"}), false));

        // No hot key took q from the desktop: another program can have it.
        std::unique_ptr<X11KeyGrabber> third = X11KeyGrabber::connect();
        QVERIFY(third);
        QCOMPARE(third->grab(0, QKeyCombination(Qt::Key_Q)), KeyGrabber::Result::Grabbed);
    }
};

QTEST_MAIN(ShortcutRecorderOnX11Test)
#include "tst_ShortcutRecorderOnX11.moc"
