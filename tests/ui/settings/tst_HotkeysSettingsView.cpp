#include "app/HotKeyRegistry.h"
#include "engine/UserDefaults.h"
#include "platform/KeyGrabber.h"
#include "ui/settings/ClearButton.h"
#include "ui/settings/HotkeysSettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/StyledLabel.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Grabs whatever it is asked to and remembers the grabs; a release is played by release().
class FakeGrabber : public KeyGrabber {
public:
    Result grab(int id, QKeyCombination key) override
    {
        grabs.insert(id, key);
        return Result::Grabbed;
    }
    void ungrab(int id) override { grabs.remove(id); }
    bool release(QKeyCombination key)
    {
        const int id = grabs.key(key, -1);
        if (id < 0)
            return false;
        Q_EMIT released(id);
        return true;
    }
    QHash<int, QKeyCombination> grabs;
};

struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    FakeGrabber *grabber = new FakeGrabber;
    HotKeyRegistry registry{defaults, std::unique_ptr<KeyGrabber>(grabber)};
    HotkeysSettingsView pane{registry, 16};

    Fixture()
    {
        pane.resize(520, 800);
        pane.show();
        if (!QTest::qWaitForWindowExposed(&pane))
            qFatal("pane not shown");
    }
};

const QKeyCombination ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);

}

class HotkeysSettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theNineRowsInTheirCards()
    {
        Fixture f;
        const QList<ShortcutRow *> rows = f.pane.findChildren<ShortcutRow *>();
        QCOMPARE(rows.size(), 9);
        for (const HotKeyName &name : HotKeyRegistry::names()) {
            ShortcutRecorder *recorder = f.pane.recorder(name.name);
            QVERIFY2(recorder, qPrintable(name.name));
            QCOMPARE(recorder->keySequence(), f.registry.shortcut(name.name).value_or(QKeySequence()));
            QString spoken = name.label;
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
        f.registry.addKeyUpHandler(QStringLiteral("toggleApp"), &f.pane, [&toggles] { ++toggles; });
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("toggleApp"));
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTRY_VERIFY(recorder->hasFocus());
        // While recording, no hot key fires: the keys reach the recorder.
        QVERIFY(f.registry.isSuspended());
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(f.registry.shortcut(QStringLiteral("toggleApp")), QKeySequence(ctrlAltK), 5000);
        QTRY_VERIFY(!f.registry.isSuspended());
        QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));
        QVERIFY(f.grabber->release(ctrlAltK));
        QCOMPARE(toggles, 1);
    }

    void escapeCancelsAndClearingRemovesTheShortcut()
    {
        Fixture f;
        f.registry.setShortcut(QStringLiteral("captureWindow"), QKeySequence(ctrlAltK));
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("captureWindow"));
        QCOMPARE(recorder->keySequence(), QKeySequence(ctrlAltK));
        recorder->setFocus();
        QTRY_VERIFY(f.registry.isSuspended());
        QTest::keyClick(recorder, Qt::Key_Escape);
        QVERIFY(!f.registry.isSuspended());
        QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")), QKeySequence(ctrlAltK));

        ShortcutRow *row = qobject_cast<ShortcutRow *>(recorder->parentWidget());
        QVERIFY(row);
        QVERIFY(row->clearButton()->isEnabled());
        QTest::mouseClick(row->clearButton(), Qt::LeftButton);
        QCOMPARE(f.registry.shortcut(QStringLiteral("captureWindow")), std::nullopt);
        QVERIFY(recorder->keySequence().isEmpty());
        QVERIFY(!f.grabber->release(ctrlAltK));
        QVERIFY(!row->clearButton()->isEnabled());
    }

    void aRecorderThatGoesAwayResumesTheGrabs()
    {
        Fixture f;
        ShortcutRecorder *recorder = f.pane.recorder(QStringLiteral("moveWindowTop"));
        recorder->setFocus();
        QTRY_VERIFY(f.registry.isSuspended());
        f.pane.hide();
        delete recorder;
        QVERIFY(!f.registry.isSuspended());
    }
};

QTEST_MAIN(HotkeysSettingsViewTest)
#include "tst_HotkeysSettingsView.moc"
