/*
 * Exercises HotkeysSettingsView against a real HotKeyRegistry whose key grabs go through
 * FakeGrabber, so no global key is taken from the desktop. Each case builds a Fixture: settings in
 * a temporary directory, a registry that owns the grabber, and the pane shown at a fixed size.
 * Shortcuts are recorded with simulated clicks and key presses on a ShortcutRecorder. The registry
 * must be suspended while recording and resumed afterwards, and a stored shortcut is proven live
 * by playing its release through the grabber. Further cases cover which combinations are refused
 * and why, the accessible names and descriptions, and showing Meta as Super while Qt's text is
 * stored.
 */
#include "app/state/HotKeyRegistry.h"
#include "engine/UserDefaults.h"
#include "platform/KeyGrabber.h"
#include "ui/settings/ClearButton.h"
#include "ui/settings/HotkeysSettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/StyledLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Grabs whatever it is asked to and remembers the grabs; a release is played by release().
class FakeGrabber : public KeyGrabber {
public:
    // Accepts every request and records it by id, replacing any key held earlier for that id, so
    // the registry sees every grab succeed.
    Result grab(int id, QKeyCombination key) override
    {
        grabs.insert(id, key);
        return Result::Grabbed;
    }
    // Forgetting the id means a later release() of its old key finds nothing and returns false.
    void ungrab(int id) override { grabs.remove(id); }
    // Plays key-up by emitting released for the id whose grab holds key. It returns false when no
    // grab holds key, which lets cases prove that a cleared shortcut was really ungrabbed.
    bool release(QKeyCombination key)
    {
        const int id = grabs.key(key, -1);
        if (id < 0)
            return false;
        Q_EMIT released(id);
        return true;
    }
    // Current grabs, keyed by hot-key id.
    QHash<int, QKeyCombination> grabs;
};

// Members are built in declaration order: the directory before the settings file inside it, the
// grabber before the registry that takes ownership of it, and the registry before the pane that
// refers to it. Destruction runs in reverse, so the pane goes first.
struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    // Raw pointer kept so cases can call release() after ownership passes to registry. It is valid
    // only as long as registry lives.
    FakeGrabber *grabber = new FakeGrabber;
    HotKeyRegistry registry{defaults, std::unique_ptr<KeyGrabber>(grabber)};
    HotkeysSettingsView pane{registry, 16};

    Fixture()
    {
        // The pane must be shown and exposed before cases click it or give it focus. If it is
        // never exposed, the run aborts.
        pane.resize(520, 800);
        pane.show();
        if (!QTest::qWaitForWindowExposed(&pane))
            qFatal("pane not shown");
    }
};

// The combination the cases expect any hot key to accept, including right after a refusal.
const QKeyCombination ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);

}

class HotkeysSettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theNineRowsInTheirCards()
    {
        Fixture f;
        const QList<ShortcutRow *> rows = f.pane.findChildren<ShortcutRow *>();
        // One ShortcutRow for each of the nine names the registry lists.
        QCOMPARE(rows.size(), 9);
        for (const HotKeyName &name : HotKeyRegistry::names()) {
            ShortcutRecorder *recorder = f.pane.recorder(name.name);
            QVERIFY2(recorder, qPrintable(name.name));
            QCOMPARE(recorder->keySequence(), f.registry.shortcut(name.name).value_or(QKeySequence()));
            QString spoken = name.label;
            // The accessible name is the label with its last character dropped.
            spoken.chop(1);
            QCOMPARE(QAccessible::queryAccessibleInterface(recorder)->text(QAccessible::Name), spoken);
        }
        // The global card lies above the positioning card.
        QVERIFY(f.pane.recorder(QStringLiteral("captureFullScreen"))->mapTo(&f.pane, QPoint()).y()
                < f.pane.recorder(QStringLiteral("moveWindowLeft"))->mapTo(&f.pane, QPoint()).y());
    }

    void aRecordedShortcutWorksAtOnce()
    {
        Fixture f;
        int toggles = 0;
        // The handler runs on toggleApp's key-up and is tied to the pane's lifetime.
        f.registry.addKeyUpHandler(QStringLiteral("toggleApp"), &f.pane, [&toggles] { ++toggles; });
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("toggleApp"));
        // A click starts recording. Focus arrives through the event loop, hence the QTRY wait.
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTRY_VERIFY(recorder->hasFocus());
        // While recording, no hot key fires: the keys reach the recorder.
        QVERIFY(recorder->isRecording());
        QVERIFY(f.registry.isSuspended());
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // The new combination reaches the registry, and suspension ends, through the event loop,
        // so both are waited for.
        QTRY_COMPARE_WITH_TIMEOUT(f.registry.shortcut(QStringLiteral("toggleApp")), QKeySequence(ctrlAltK), 5000);
        QTRY_VERIFY(!f.registry.isSuspended());
        QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));
        // Recording ends with the keyboard still on the field.
        QVERIFY(!recorder->isRecording());
        QVERIFY(recorder->hasFocus());
        // A release through the fake grabber can only succeed if the registry grabbed Ctrl+Alt+K
        // after resuming. The handler then fires exactly once.
        QVERIFY(f.grabber->release(ctrlAltK));
        QCOMPARE(toggles, 1);
    }

    // The keyboard landing on a recorder records nothing: Tab passes through it and the window's keys work.
    // Space or Return asks for recording; Escape and the window manager's keys end it without a change,
    // with the keyboard still on the field.
    void recordingIsAskedForAndEndsOnTheField()
    {
        Fixture f;
        // Gives the field a known value that every later step must leave unchanged.
        f.registry.setShortcut(QStringLiteral("captureWindow"), QKeySequence(ctrlAltK));
        int closes = 0;
        // A window shortcut on the pane; the closes counter shows whether Ctrl+W went to the
        // window or was taken by the recorder.
        auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &f.pane);
        connect(close, &QShortcut::activated, &f.pane, [&closes] { ++closes; });
        f.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.pane));
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("captureWindow"));
        recorder->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(recorder->hasFocus());
        QVERIFY(!recorder->isRecording());
        QVERIFY(!f.registry.isSuspended());
        // While not recording, Ctrl+W passes through the recorder to the window.
        QTest::keyClick(recorder, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(closes, 1);
        QTest::keyClick(recorder, Qt::Key_Tab);
        QVERIFY(!recorder->hasFocus());
        QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")), QKeySequence(ctrlAltK));
        // Shift+Tab from whichever widget took the focus brings it back to the recorder.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), recorder);

        // Both keys start recording. Escape then ends it, resumes the registry and keeps the
        // stored Ctrl+Alt+K.
        for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return)}) {
            QTest::keyClick(recorder, Qt::Key(key));
            QVERIFY(recorder->isRecording());
            QVERIFY(f.registry.isSuspended());
            QTest::keyClick(recorder, Qt::Key_Escape);
            QVERIFY(!recorder->isRecording());
            QVERIFY(!f.registry.isSuspended());
            QVERIFY(recorder->hasFocus());
            QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));
        }
        // Recording, Tab is a key like another (refused alone), not a way out.
        QTest::keyClick(recorder, Qt::Key_Space);
        QTest::keyClick(recorder, Qt::Key_Tab);
        QVERIFY(recorder->isRecording());
        QVERIFY(recorder->hasFocus());
        // Tab has no modifier, so it is refused with a problem text and recording goes on. Escape
        // both ends recording and clears the text.
        QVERIFY(!recorder->problem().isEmpty());
        QTest::keyClick(recorder, Qt::Key_Escape);
        QVERIFY(recorder->problem().isEmpty());
        // Leaving with the window manager's keys stores nothing.
        for (const QKeyCombination leave : {QKeyCombination(Qt::AltModifier, Qt::Key_Tab),
                                            QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Backtab),
                                            QKeyCombination(Qt::MetaModifier, Qt::Key_Tab),
                                            QKeyCombination(Qt::AltModifier, Qt::Key_F4)}) {
            QTest::keyClick(recorder, Qt::Key_Space);
            QVERIFY(recorder->isRecording());
            // The combination's key and modifiers are passed separately, as QTest::keyClick
            // expects them.
            QTest::keyClick(recorder, leave.key(), leave.keyboardModifiers());
            QVERIFY(!recorder->isRecording());
            QVERIFY(recorder->hasFocus());
            QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")), QKeySequence(ctrlAltK));
        }
        // While recording, the window's keys are the recorder's.
        QTest::keyClick(recorder, Qt::Key_Space);
        // Ctrl+Alt+W becomes the stored shortcut, and closes stays at 1.
        QTest::keyClick(recorder, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(closes, 1);
        QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")),
                 QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_W)));
    }

    void escapeCancelsAndClearingRemovesTheShortcut()
    {
        Fixture f;
        f.registry.setShortcut(QStringLiteral("captureWindow"), QKeySequence(ctrlAltK));
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("captureWindow"));
        QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));
        QTest::mouseClick(recorder, Qt::LeftButton);
        // Suspension comes through the event loop after the click, so it is waited for.
        QTRY_VERIFY(f.registry.isSuspended());
        QTest::keyClick(recorder, Qt::Key_Escape);
        QVERIFY(!f.registry.isSuspended());
        QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")), QKeySequence(ctrlAltK));
        QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));

        // The recorder's parent widget is its row, which holds the clear button.
        ShortcutRow *row = qobject_cast<ShortcutRow *>(recorder->parentWidget());
        QVERIFY(row);
        QVERIFY(row->clearButton()->isEnabled());
        QTest::mouseClick(row->clearButton(), Qt::LeftButton);
        QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")), std::nullopt);
        QVERIFY(recorder->keySequence().isEmpty());
        // Clearing ungrabs as well as forgetting: the old key no longer reaches any handler.
        QVERIFY(!f.grabber->release(ctrlAltK));
        // With nothing stored, clearing is disabled.
        QVERIFY(!row->clearButton()->isEnabled());
    }

    // A row with an empty note must be accepted. A row with a note must be refused with exactly
    // that text. Shift does not count as a modifier, and Space counts as a typed key, while
    // function keys (even F35) and media keys are accepted alone. The conflict rows show which hot
    // key holds a combination: Ctrl+Alt+F belongs to Capture Full Screen, and Ctrl+Super+Left to
    // Move Window Left.
    void aCombinationIsTakenOnlyWithAModifierAndWhenNoOtherHotKeyHasIt_data()
    {
        // Shown word for word in the row's note and given as the recorder's accessible
        // description.
        const QString needsModifier = QStringLiteral(
            "A global shortcut needs Ctrl, Alt or Super: a key alone could no longer be typed in any application.");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("note"); // empty: taken
        QTest::newRow("a letter") << "toggleApp" << int(Qt::Key_Q) << Qt::KeyboardModifiers() << needsModifier;
        QTest::newRow("Shift and a letter") << "toggleApp" << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                            << needsModifier;
        QTest::newRow("Space") << "toggleApp" << int(Qt::Key_Space) << Qt::KeyboardModifiers() << needsModifier;
        QTest::newRow("Super and a letter") << "toggleApp" << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::MetaModifier)
                                            << QString();
        QTest::newRow("Alt and a digit") << "toggleApp" << int(Qt::Key_1) << Qt::KeyboardModifiers(Qt::AltModifier)
                                         << QString();
        QTest::newRow("a function key alone") << "captureFullScreen" << int(Qt::Key_F9) << Qt::KeyboardModifiers()
                                              << QString();
        QTest::newRow("F35 with Shift") << "captureFullScreen" << int(Qt::Key_F35)
                                        << Qt::KeyboardModifiers(Qt::ShiftModifier) << QString();
        QTest::newRow("a media key alone") << "toggleApp" << int(Qt::Key_MediaPlay) << Qt::KeyboardModifiers()
                                           << QString();
        QTest::newRow("another hot key's") << "captureWindow" << int(Qt::Key_F)
                                           << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
                                           << QStringLiteral("\u201cCapture Full Screen\u201d already uses this shortcut.");
        QTest::newRow("a snap key's") << "toggleApp" << int(Qt::Key_Left)
                                      << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::MetaModifier)
                                      << QStringLiteral("\u201cMove Window Left\u201d already uses this shortcut.");
        QTest::newRow("its own again") << "captureWindow" << int(Qt::Key_W)
                                       << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::MetaModifier) << QString();
    }

    void aCombinationIsTakenOnlyWithAModifierAndWhenNoOtherHotKeyHasIt()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, note);
        Fixture f;
        const std::optional<QKeySequence> before = f.registry.shortcut(name);
        ShortcutRecorder *recorder = f.pane.recorder(name);
        auto *row = qobject_cast<ShortcutRow *>(recorder->parentWidget());
        QVERIFY(row);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTRY_VERIFY(recorder->hasFocus());
        // One press while recording, with the row's key and modifiers.
        QTest::keyClick(recorder, Qt::Key(key), modifiers);
        // Rebuilt from the same key and modifiers, to compare with what the registry stored.
        const QKeySequence typed(QKeyCombination(modifiers, Qt::Key(key)));
        if (note.isEmpty()) {
            // Accepted: it is stored at once, recording ends on the field, and no note shows.
            QCOMPARE(f.registry.shortcut(name), std::optional(typed));
            QVERIFY(!recorder->isRecording());
            QVERIFY(recorder->hasFocus());
            QVERIFY(row->availabilityNote()->isHidden());
            return;
        }
        // Refused: the stored shortcut stays, recording goes on, and the note says why.
        QCOMPARE(f.registry.shortcut(name), before);
        QVERIFY(recorder->isRecording());
        QVERIFY(recorder->hasFocus());
        QVERIFY(f.registry.isSuspended());
        QCOMPARE(row->availabilityNote()->text(), note);
        QVERIFY(row->availabilityNote()->isVisible());
        // The refusal note is also the description a screen reader gets for the recorder.
        QCOMPARE(QAccessible::queryAccessibleInterface(recorder)->text(QAccessible::Description), note);

        // A combination that can be taken is taken, and the note goes.
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f.registry.shortcut(name), std::optional(QKeySequence(ctrlAltK)));
        QVERIFY(!recorder->isRecording());
        QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));
        QVERIFY(row->availabilityNote()->isHidden());
    }

    // Each recorder holds exactly one QLineEdit, the widget that takes focus, and it must carry
    // the spoken name itself.
    void theFieldThatTakesTheFocusIsNamed()
    {
        Fixture f;
        for (const HotKeyName &name : HotKeyRegistry::names()) {
            ShortcutRecorder *recorder = f.pane.recorder(name.name);
            QString spoken = name.label;
            spoken.chop(1);
            const QList<QLineEdit *> fields = recorder->findChildren<QLineEdit *>();
            QCOMPARE(fields.size(), 1);
            QCOMPARE(QAccessible::queryAccessibleInterface(fields.first())->text(QAccessible::Name), spoken);
        }
    }

    // The keys are shown in the desktop's words, Super rather than Qt's Meta, on screen and to a screen
    // reader; the settings keep Qt's portable text.
    void shortcutsAreShownWithSuper()
    {
        Fixture f;
        // Set through the registry in Qt's portable text; the fields must show them translated.
        f.registry.setShortcut(QStringLiteral("captureWindow"), QKeySequence(QStringLiteral("Meta+Shift+W")));
        f.registry.setShortcut(QStringLiteral("moveWindowLeft"), QKeySequence(QStringLiteral("Meta+Ctrl+Left")));
        f.registry.setShortcut(QStringLiteral("captureSelectedText"), QKeySequence(ctrlAltK));
        const auto field = [&f](const char *name) {
            return f.pane.recorder(QString::fromLatin1(name))->findChild<QLineEdit *>();
        };
        QCOMPARE(field("captureWindow")->text(), QStringLiteral("Super+Shift+W"));
        QCOMPARE(field("moveWindowLeft")->text(), QStringLiteral("Super+Ctrl+Left"));
        QCOMPARE(field("captureSelectedText")->text(), QStringLiteral("Ctrl+Alt+K"));

        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("toggleApp"));
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTRY_VERIFY(recorder->isRecording());
        // Recorded live with Meta, this must appear as Super in both the field and its accessible
        // value.
        QTest::keyClick(recorder, Qt::Key_Q, Qt::MetaModifier);
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(field("toggleApp")->text(), QStringLiteral("Super+Q"));
        QCOMPARE(QAccessible::queryAccessibleInterface(field("toggleApp"))->text(QAccessible::Value),
                 QStringLiteral("Super+Q"));
        // Storage keeps Qt's Meta spelling, both for the recorded shortcut and for the one set
        // directly.
        QCOMPARE(f.defaults.string(HotKeyRegistry::settingsKey(QStringLiteral("toggleApp"))), QStringLiteral("Meta+Q"));
        QCOMPARE(f.defaults.string(HotKeyRegistry::settingsKey(QStringLiteral("captureWindow"))),
                 QStringLiteral("Meta+Shift+W"));
    }

    void aRecorderThatGoesAwayResumesTheGrabs()
    {
        Fixture f;
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("moveWindowTop"));
        // Starts recording without a click. Suspension follows through the event loop.
        recorder->startRecording();
        QTRY_VERIFY(f.registry.isSuspended());
        f.pane.hide();
        delete recorder;
        // Suspension is lifted as soon as the recorder is destroyed, with no event-loop turn in
        // between, so no QTRY is used.
        QVERIFY(!f.registry.isSuspended());
    }
};

QTEST_MAIN(HotkeysSettingsViewTest)
#include "tst_HotkeysSettingsView.moc"
