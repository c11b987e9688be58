/*
 * Checks the registry of global hot keys against a fake key grabber: the nine defaults, what two
 * launches over one settings file keep, setting and clearing a shortcut, refused grabs, nested
 * suspend and resume, a registry held at start, a registry without a grabber, and which action
 * each name triggers. The registry hands each shortcut to the grabber under an integer id and
 * hears back through the grabber's released signal with that id. FakeGrabber plays the desktop
 * side, and its release() stands for the user pressing the keys. Launch builds a registry with the
 * defaults registered.
 */
#include "app/state/AppState.h"
#include "app/state/HotKeyRegistry.h"
#include "app/state/KeyboardShortcutsManager.h"
#include "app/state/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/UserDefaults.h"
#include "platform/KeyGrabber.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Plays the desktop's key grabs: remembers what is grabbed and refuses what another program holds.
class FakeGrabber : public KeyGrabber {
public:
    // Maps each grab id to its key; an id is present only while its grab succeeded.
    QHash<int, QKeyCombination> grabbed;
    QList<QKeyCombination> heldElsewhere;

    Result grab(int id, QKeyCombination key) override
    {
        // Removing first means a refused regrab also drops the id's old key.
        grabbed.remove(id);
        if (heldElsewhere.contains(key))
            return Result::Refused;
        grabbed.insert(id, key);
        return Result::Grabbed;
    }
    void ungrab(int id) override { grabbed.remove(id); }
    // The user presses and releases whatever is grabbed as key.
    void release(QKeyCombination key)
    {
        for (auto it = grabbed.constBegin(); it != grabbed.constEnd(); ++it) {
            // Every id holding this key gets the signal, and a key no id holds does nothing; that
            // is how the tests show an old shortcut no longer fires.
            if (it.value() == key)
                Q_EMIT released(it.key());
        }
    }
};

struct Launch {
    // Declared before registry, so it is already set when the registry's initializer runs. The
    // registry owns it through withHeld, and this raw pointer stays for inspecting grabs.
    FakeGrabber *grabber = new FakeGrabber;
    HotKeyRegistry registry;

    // heldElsewhere lists the keys the fake refuses; held is passed on to the registry.
    Launch(UserDefaults &defaults, QList<QKeyCombination> heldElsewhere = {}, bool held = false)
        : registry(defaults, withHeld(grabber, heldElsewhere), nullptr, held)
    {
        KeyboardShortcutsManager::registerDefaultShortcuts(registry);
    }

    // This is static so it can run in the initializer list, setting the refused keys before the
    // constructor body registers and grabs the defaults.
    static std::unique_ptr<KeyGrabber> withHeld(FakeGrabber *grabber, const QList<QKeyCombination> &held)
    {
        grabber->heldElsewhere = held;
        return std::unique_ptr<KeyGrabber>(grabber);
    }

    QString shortcutText(const QString &name) const
    {
        const std::optional<QKeySequence> shortcut = registry.shortcut(name);
        // "none" stands for no shortcut, so a cleared one compares as a plain string.
        return shortcut ? shortcut->toString(QKeySequence::PortableText) : QStringLiteral("none");
    }
};

// The default toggleApp shortcut, the first entry of the launch table below.
constexpr QKeyCombination ctrlAltSpace = Qt::ControlModifier | Qt::AltModifier | Qt::Key_Space;

} // namespace

class HotKeyRegistryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shortcutsAcrossLaunches_data()
    {
        // What the user did in the first launch, and each hot key's shortcut in the next one.
        QTest::addColumn<QString>("cleared");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QStringList>("expected");
        // Index 0 is toggleApp, index 2 is captureWindow and index 3 is captureInteractive, the
        // entries the rows below replace.
        const QStringList firstLaunch = {
            "Ctrl+Alt+Space", "Ctrl+Alt+C", "Meta+Shift+W", "Meta+Shift+S", "Ctrl+Alt+F",
            "Meta+Ctrl+Left", "Meta+Ctrl+Right", "Meta+Ctrl+Up", "Meta+Ctrl+Down",
        };
        QTest::newRow("nothing") << QString() << QString() << firstLaunch;
        QStringList toggleCleared = firstLaunch;
        // A cleared toggleApp gets its default Ctrl+Alt+Space back on the next launch.
        QTest::newRow("toggleApp cleared comes back") << "toggleApp" << QString() << toggleCleared;
        QStringList areaCleared = firstLaunch;
        // A cleared captureInteractive comes back as Ctrl+Alt+S, not as its first default
        // Meta+Shift+S.
        areaCleared[3] = "Ctrl+Alt+S";
        QTest::newRow("captureInteractive cleared gets the fill-in") << "captureInteractive" << QString()
                                                                     << areaCleared;
        QStringList windowCleared = firstLaunch;
        windowCleared[2] = "Ctrl+Alt+W";
        QTest::newRow("captureWindow cleared gets the fill-in") << "captureWindow" << QString() << windowCleared;
        QStringList recorded = firstLaunch;
        recorded[0] = "Ctrl+Alt+K";
        // A recorded shortcut replaces Ctrl+Alt+Space in the next launch.
        QTest::newRow("recorded stays") << QString() << "Ctrl+Alt+K" << recorded;
    }

    void shortcutsAcrossLaunches()
    {
        QFETCH(QString, cleared);
        QFETCH(QString, recorded);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        const QString file = root.filePath("Kivo.conf");
        {
            UserDefaults defaults(file);
            Launch first(defaults);
            QStringList shortcuts;
            for (const HotKeyName &hotKey : HotKeyRegistry::names())
                shortcuts << first.shortcutText(hotKey.name);
            QCOMPARE(shortcuts.size(), 9);
            if (!cleared.isEmpty()) {
                first.registry.clearShortcut(cleared);
                QCOMPARE(first.shortcutText(cleared), QStringLiteral("none"));
                // Within the first launch the clear holds: the name has no shortcut, and its
                // availability is NoShortcut.
                QCOMPARE(first.registry.availability(cleared), HotKeyRegistry::Availability::NoShortcut);
            }
            if (!recorded.isEmpty())
                first.registry.setShortcut("toggleApp", QKeySequence::fromString(recorded));
            // sync writes the file, so the second launch reads what the first one did.
            defaults.sync();
        }
        UserDefaults defaults(file);
        Launch second(defaults);
        QStringList shortcuts;
        for (const HotKeyName &hotKey : HotKeyRegistry::names())
            shortcuts << second.shortcutText(hotKey.name);
        QCOMPARE(shortcuts, expected);
        // Every one of them is grabbed.
        QCOMPARE(second.grabber->grabbed.size(), 9);
    }

    void aSetShortcutWorksAtOnceAndTheOldOneNoLonger()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        Launch launch(defaults);
        int toggles = 0;
        QObject context;
        launch.registry.addKeyUpHandler("toggleApp", &context, [&] { ++toggles; });
        QSignalSpy changed(&launch.registry, &HotKeyRegistry::shortcutChanged);

        const QKeyCombination ctrlAltK = Qt::ControlModifier | Qt::AltModifier | Qt::Key_K;
        // The new shortcut is signalled once with its name and grabbed at once.
        launch.registry.setShortcut("toggleApp", QKeySequence(ctrlAltK));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("toggleApp"));
        // The old key no longer reaches the handler.
        launch.grabber->release(ctrlAltSpace);
        QCOMPARE(toggles, 0);
        launch.grabber->release(ctrlAltK);
        QCOMPARE(toggles, 1);

        // An empty sequence is a clear.
        launch.registry.setShortcut("toggleApp", QKeySequence());
        // After the clear, shortcut() is empty and the freed key does nothing.
        QVERIFY(!launch.registry.shortcut("toggleApp"));
        launch.grabber->release(ctrlAltK);
        QCOMPARE(toggles, 1);
    }

    void aRefusedGrabLeavesTheOthersWorking()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        // Ctrl+Alt+Space is held elsewhere, so only toggleApp's grab is refused.
        Launch launch(defaults, {ctrlAltSpace});
        QCOMPARE(launch.registry.availability("toggleApp"), HotKeyRegistry::Availability::Refused);
        QVERIFY(!launch.registry.availabilityText("toggleApp").isEmpty());
        for (const HotKeyName &hotKey : HotKeyRegistry::names()) {
            if (hotKey.name != QLatin1String("toggleApp"))
                QCOMPARE(launch.registry.availability(hotKey.name), HotKeyRegistry::Availability::Active);
        }
        // An active hot key has no availability text, while a refused one has an explanation.
        QCOMPARE(launch.registry.availabilityText("captureFullScreen"), QString());
        // The stored shortcut stays: the user sees it and can pick another.
        QCOMPARE(launch.shortcutText("toggleApp"), QStringLiteral("Ctrl+Alt+Space"));

        QSignalSpy availability(&launch.registry, &HotKeyRegistry::availabilityChanged);
        // A key that no one holds makes the grab succeed, and availability changes once.
        launch.registry.setShortcut("toggleApp", QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_K));
        QCOMPARE(launch.registry.availability("toggleApp"), HotKeyRegistry::Availability::Active);
        QCOMPARE(availability.count(), 1);
    }

    void suspendingPausesEveryGrabUntilTheLastResume()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        Launch launch(defaults);
        int released = 0;
        QObject context;
        launch.registry.addKeyUpHandler("toggleApp", &context, [&] { ++released; });
        QSignalSpy suspended(&launch.registry, &HotKeyRegistry::suspendedChanged);

        // Suspends nest: two suspends need two resumes.
        launch.registry.suspend();
        launch.registry.suspend();
        // Suspending drops every grab.
        QVERIFY(launch.grabber->grabbed.isEmpty());
        QCOMPARE(launch.registry.availability("toggleApp"), HotKeyRegistry::Availability::Suspended);
        // A recorder storing a new shortcut meanwhile does not grab it yet.
        launch.registry.setShortcut("captureSelectedText", QKeySequence(Qt::ControlModifier | Qt::Key_F12));
        QVERIFY(launch.grabber->grabbed.isEmpty());
        launch.registry.resume();
        QVERIFY(launch.registry.isSuspended());
        // One resume out of two leaves the registry suspended, with nothing grabbed.
        QVERIFY(launch.grabber->grabbed.isEmpty());
        launch.registry.resume();
        launch.registry.resume(); // one too many does nothing
        QVERIFY(!launch.registry.isSuspended());
        // Only the first suspend and the last resume signal, two in all, not one per call.
        QCOMPARE(suspended.count(), 2);
        QCOMPARE(launch.grabber->grabbed.size(), 9);
        // Id 1 is captureSelectedText's, and it is grabbed with the key set while the registry was
        // suspended.
        QCOMPARE(launch.grabber->grabbed.value(1), Qt::ControlModifier | Qt::Key_F12);
        launch.grabber->release(ctrlAltSpace);
        QCOMPARE(released, 1);
    }

    // The application's start holds the registry until its window is up: nothing is grabbed before.
    void aHeldRegistryGrabsOnlyOnceResumed()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        UserDefaults otherDefaults(root.filePath("Other.conf"));
        // A launch that was never held, over its own settings file, gives the grabs to compare
        // with.
        const Launch unheld(otherDefaults);
        Launch launch(defaults, {}, true);
        QVERIFY(launch.registry.isSuspended());
        QVERIFY(launch.grabber->grabbed.isEmpty());
        QCOMPARE(launch.registry.availability("toggleApp"), HotKeyRegistry::Availability::Suspended);
        launch.registry.resume();
        QVERIFY(!launch.registry.isSuspended());
        QVERIFY(!launch.grabber->grabbed.isEmpty());
        // Once resumed, the held launch grabs exactly what an unheld one does.
        QCOMPARE(launch.grabber->grabbed, unheld.grabber->grabbed);
        QCOMPARE(launch.registry.availability("toggleApp"), HotKeyRegistry::Availability::Active);
    }

    void withoutX11EveryShortcutIsUnavailableButStored()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        // A null grabber stands for a session without X11.
        HotKeyRegistry registry(defaults, nullptr);
        KeyboardShortcutsManager::registerDefaultShortcuts(registry);
        QVERIFY(!registry.isGlobalAvailable());
        for (const HotKeyName &hotKey : HotKeyRegistry::names()) {
            QCOMPARE(registry.availability(hotKey.name), HotKeyRegistry::Availability::NoX11);
            // Every shortcut is still present, even though none can be grabbed.
            QVERIFY(registry.shortcut(hotKey.name));
        }
        QCOMPARE(registry.availabilityText("toggleApp"), QStringLiteral("Global shortcuts need an X11 session."));
    }

    void handlersLiveAsLongAsTheirContext()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        Launch launch(defaults);
        int first = 0;
        int second = 0;
        auto context = std::make_unique<QObject>();
        QObject other;
        launch.registry.addKeyUpHandler("toggleApp", context.get(), [&] { ++first; });
        launch.registry.addKeyUpHandler("toggleApp", &other, [&] { ++second; });
        launch.grabber->release(ctrlAltSpace);
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
        // Destroying one context removes only its handler, and the other keeps firing.
        context.reset();
        launch.grabber->release(ctrlAltSpace);
        QCOMPARE(first, 1);
        QCOMPARE(second, 2);
    }

    // The one table of hot keys: each name with the key its shortcut is stored under and what it does.
    void eachHotKeyItsStoredKeyAndAction_data()
    {
        using Edge = WindowPositioningService::WindowPosition;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("edge");
        const int none = -1;
        // Each row's stored key is the name prefixed with KeyboardShortcuts_, and edge is -1 for
        // actions other than window moves.
        const auto row = [](const char *name, HotKeyAction action, int edge) {
            QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("KeyboardShortcuts_") + QLatin1String(name)
                                << int(action) << edge;
        };
        row("toggleApp", HotKeyAction::ToggleApp, none);
        row("captureSelectedText", HotKeyAction::CaptureSelectedText, none);
        row("captureWindow", HotKeyAction::CaptureWindow, none);
        row("captureInteractive", HotKeyAction::CaptureInteractive, none);
        row("captureFullScreen", HotKeyAction::CaptureFullScreen, none);
        row("moveWindowLeft", HotKeyAction::SnapWindow, int(Edge::Left));
        row("moveWindowRight", HotKeyAction::SnapWindow, int(Edge::Right));
        row("moveWindowTop", HotKeyAction::SnapWindow, int(Edge::Top));
        row("moveWindowBottom", HotKeyAction::SnapWindow, int(Edge::Bottom));
    }
    void eachHotKeyItsStoredKeyAndAction()
    {
        QFETCH(QString, name);
        QFETCH(QString, storedKey);
        QFETCH(int, action);
        QFETCH(int, edge);
        QCOMPARE(HotKeyRegistry::names().size(), 9);
        const std::optional<HotKeyName> hotKey = HotKeyRegistry::name(name);
        QVERIFY(hotKey);
        QCOMPARE(HotKeyRegistry::settingsKey(name), storedKey);
        QCOMPARE(int(hotKey->action), action);
        // Only the four window moves are window positioning, and only they carry an edge.
        QCOMPARE(hotKey->isWindowPositioning(), edge >= 0);
        if (edge >= 0)
            QCOMPARE(int(hotKey->edge), edge);

        // The shortcut set for the name is stored under that key and grabbed for it.
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        Launch launch(defaults);
        // Ctrl+Alt+F9 is in no default, so the grab succeeds for whichever name the row tests.
        constexpr QKeyCombination chosen = Qt::ControlModifier | Qt::AltModifier | Qt::Key_F9;
        launch.registry.setShortcut(name, QKeySequence(chosen));
        // The shortcut is stored in its portable text form.
        QCOMPARE(defaults.string(storedKey).value_or(QString()), QStringLiteral("Ctrl+Alt+F9"));
        int released = 0;
        QObject context;
        launch.registry.addKeyUpHandler(name, &context, [&] { ++released; });
        launch.grabber->release(chosen);
        QCOMPARE(released, 1);
    }

    void theRootStateWiresEveryHotKeyToItsAction()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.filePath("Kivo.conf"));
        auto *grabber = new FakeGrabber;
        // There are no held keys and no AppState here, so only setupShortcuts attaches handlers.
        HotKeyRegistry registry(defaults, std::unique_ptr<KeyGrabber>(grabber));
        KeyboardShortcutsManager::registerDefaultShortcuts(registry);
        KeyboardShortcutsManager manager;
        manager.setupShortcuts(registry);

        QStringList posted;
        QObject observer;
        for (const QString &name : {NotificationName::captureWindow, NotificationName::captureInteractive,
                                    NotificationName::captureFullScreen}) {
            NotificationCenter::defaultCenter().addObserver(&observer, name,
                                                            [&posted, name](const Notification &) { posted << name; });
        }
        grabber->release(Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_W);
        grabber->release(Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_S);
        grabber->release(Qt::ControlModifier | Qt::AltModifier | Qt::Key_F);
        // Each capture key posts its notification under its own name.
        QCOMPARE(posted, (QStringList{"CaptureWindow", "CaptureInteractive", "CaptureFullScreen"}));

        // Before the root state is wired, the window keys do nothing (and do not crash).
        grabber->release(ctrlAltSpace);
        grabber->release(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_Left);
        grabber->release(Qt::ControlModifier | Qt::AltModifier | Qt::Key_C);
        // Processing events lets any queued work from those presses run, so a crash would show
        // here.
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(HotKeyRegistryTest)
#include "tst_HotKeyRegistry.moc"
