/*
 * Tests the selector state: whether the selector is shown, whether it is in Models or Personas
 * mode, which notifications it posts, and how it drops quick repeat presses. Fixture injects a
 * clock that only moves when wait is called, and a Recorder subscribes to both switch
 * notifications on the default NotificationCenter. When the selector is already shown in the other
 * mode, a press keeps it shown and its mode unchanged and posts a switch notification instead. A
 * press that comes too soon after the last accepted one is ignored. Hiding or resetting clears the
 * recorded last press.
 */
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

#include <QTest>

namespace {

class Recorder : public QObject {
public:
    // Each matching notification's name is appended in arrival order, so tests can compare both
    // which notifications came and how many.
    Recorder()
    {
        for (const QString &name : {NotificationName::switchToModels, NotificationName::switchToPersonas})
            NotificationCenter::defaultCenter().addObserver(this, name,
                                                            [this](const Notification &n) { posts.append(n.name); });
    }
    QStringList posts;
};

// A selector on a clock the test moves by hand.
struct Fixture {
    qint64 now = 100000;
    // now is declared first so it is initialised before the selector's clock can read it. The
    // lambda reads the current value on every call, so wait moves the selector's time.
    SelectorManager selector{[this] { return now; }};
    Recorder recorder;

    void wait(qint64 ms) { now += ms; }
};

}

class SelectorManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsHiddenOnModels()
    {
        Fixture f;
        QVERIFY(!f.selector.isModelSelectorVisible());
        QCOMPARE(f.selector.selectorMode(), SelectorMode::Models);
        QCOMPARE(f.selector.lastSelectorAction(), QString());
    }

    // Each row starts from a visibility and mode, presses the models key or the personas key, and
    // lists the expected visibility, mode and single notification, with empty meaning none.
    void stateTable_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("toggleModels");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<int>("modeAfter");
        QTest::addColumn<QString>("posted");
        const int models = int(SelectorMode::Models);
        const int personas = int(SelectorMode::Personas);
        QTest::newRow("hidden, models key") << false << personas << true << true << models << QString();
        QTest::newRow("hidden, personas key") << false << models << false << true << personas << QString();
        QTest::newRow("models shown, models key") << true << models << true << false << models << QString();
        // Shown on models, the personas key keeps the selector shown and leaves its mode as
        // Models. The switch happens only through the posted notification.
        QTest::newRow("models shown, personas key")
            << true << models << false << true << models << NotificationName::switchToPersonas;
        QTest::newRow("personas shown, models key")
            << true << personas << true << true << personas << NotificationName::switchToModels;
        QTest::newRow("personas shown, personas key") << true << personas << false << false << personas << QString();
    }

    void stateTable()
    {
        QFETCH(bool, visible);
        QFETCH(int, mode);
        QFETCH(bool, toggleModels);
        QFETCH(bool, visibleAfter);
        QFETCH(int, modeAfter);
        QFETCH(QString, posted);
        Fixture f;
        // Mode is set before visibility so the starting state is fully in place before the press.
        f.selector.setSelectorMode(SelectorMode(mode));
        f.selector.setModelSelectorVisible(visible);
        if (toggleModels)
            f.selector.toggleModelSelector();
        else
            f.selector.showPersonaSelector();
        QCOMPARE(f.selector.isModelSelectorVisible(), visibleAfter);
        QCOMPARE(int(f.selector.selectorMode()), modeAfter);
        QCOMPARE(f.recorder.posts, posted.isEmpty() ? QStringList() : QStringList{posted});
        // Whenever a press hides the selector, the last action is cleared as well.
        if (visible && !visibleAfter)
            QCOMPARE(f.selector.lastSelectorAction(), QString());
    }

    void aQuickRepeatIsIgnored()
    {
        Fixture f;
        f.selector.toggleModelSelector();
        // Only 100 ms after the first press, the second is ignored.
        f.wait(100);
        f.selector.toggleModelSelector();
        QVERIFY(f.selector.isModelSelectorVisible());
        // The ignored press did not move the recorded time.
        f.wait(160);
        f.selector.toggleModelSelector();
        QVERIFY(!f.selector.isModelSelectorVisible());
    }

    void slowPressesAlternate()
    {
        Fixture f;
        QList<bool> shown;
        for (int i = 0; i < 3; ++i) {
            f.selector.toggleModelSelector();
            shown.append(f.selector.isModelSelectorVisible());
            f.wait(300);
        }
        QCOMPARE(shown, (QList<bool>{true, false, true}));
    }

    void aHideForgetsTheLastPress()
    {
        Fixture f;
        f.selector.toggleModelSelector();
        f.wait(300);
        f.selector.toggleModelSelector();
        QVERIFY(!f.selector.isModelSelectorVisible());
        // Because the hide cleared the last press, a press only 100 ms later still counts.
        f.wait(100);
        f.selector.toggleModelSelector();
        QVERIFY(f.selector.isModelSelectorVisible());
    }

    void onlyOneSwitchForARepeatedPress()
    {
        Fixture f;
        f.selector.setSelectorMode(SelectorMode::Personas);
        f.selector.setModelSelectorVisible(true);
        f.selector.toggleModelSelector();
        f.wait(100);
        f.selector.toggleModelSelector();
        // The repeat press 100 ms later is dropped, so only one switch notification is posted.
        QCOMPARE(f.recorder.posts, QStringList{NotificationName::switchToModels});
        QVERIFY(f.selector.isModelSelectorVisible());
    }

    void theOtherCommandIsNeverAbsorbed()
    {
        Fixture f;
        f.selector.toggleModelSelector();
        f.wait(50);
        // The debounce applies only to repeats of the same command: a personas press 50 ms after a
        // models press still acts.
        f.selector.showPersonaSelector();
        QVERIFY(f.selector.isModelSelectorVisible());
        QCOMPARE(f.recorder.posts, QStringList{NotificationName::switchToPersonas});
    }

    void resetHidesAndForgets()
    {
        Fixture f;
        f.selector.toggleModelSelector();
        // Reset hides the selector and clears the last action, so the next press counts straight
        // away.
        f.selector.resetSelector();
        QVERIFY(!f.selector.isModelSelectorVisible());
        QCOMPARE(f.selector.lastSelectorAction(), QString());
        f.selector.toggleModelSelector();
        QVERIFY(f.selector.isModelSelectorVisible());
    }

    void modeRawValues()
    {
        QCOMPARE(SelectorModes::rawValue(SelectorMode::Models), QStringLiteral("Models"));
        // allCases lists Models first, then Personas.
        QCOMPARE(SelectorModes::allCases, (QList<SelectorMode>{SelectorMode::Models, SelectorMode::Personas}));
    }
};

QTEST_GUILESS_MAIN(SelectorManagerTest)
#include "tst_SelectorManager.moc"
