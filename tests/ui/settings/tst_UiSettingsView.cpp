/*
 * Tests the UI settings pane, its switches and its highlight-theme menu, over a settings file in a
 * temporary directory. The Fixture builds the defaults, a LaunchAtLoginManager whose autostart
 * file sits in that directory, and a NotificationCenter whose six settings notifications are
 * recorded by name in posts. open() then builds the pane, so a test can write settings or attach
 * spies first. The tests check that a fresh profile shows the defaults and writes nothing, and
 * that flipping a switch by mouse or keyboard stores its key and posts exactly one notification.
 * Further tests cover outside writes moving switches, the autostart file, theme picking and
 * screen-reader names.
 */
#include "app/state/LaunchAtLoginManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/settings/FlatComboBox.h"
#include "ui/settings/SettingsToggleField.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/settings/UiSettingsView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The pane over its own settings file, login-item folder and notification centre; every post is recorded.
struct Fixture {
    // Declared first, so the directory exists before the paths below are taken from it and is
    // removed last, after everything that writes into it.
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    // The autostart file is kept inside the temporary directory, so the launch-at-login tests
    // create and delete it there.
    QString autostartFile = root.filePath(QStringLiteral("autostart/llc.brask.Kivo.desktop"));
    LaunchAtLoginManager launchAtLogin{defaults, AutostartEntry(autostartFile, QStringLiteral("/usr/bin/kivo"))};
    NotificationCenter center;
    QStringList posts;
    // A plain QObject that serves only as the observer identity for the six subscriptions.
    QObject observer;
    // Built only by open(), after the test has had a chance to seed settings or start spies.
    std::unique_ptr<UiSettingsView> pane;

    Fixture()
    {
        // The lambda captures this, so posts land in this Fixture's list in arrival order; any of
        // the six names, from any source, is recorded.
        for (const QString &name :
             {NotificationName::inputSettingsChanged, NotificationName::windowSettingsChanged,
              NotificationName::opacitySettingsChanged, NotificationName::highlightThemeChanged,
              NotificationName::menuBarSettingsChanged, NotificationName::dockSettingsChanged})
            center.addObserver(&observer, name, [this](const Notification &n) { posts.append(n.name); });
    }

    UiSettingsView &open()
    {
        pane = std::make_unique<UiSettingsView>(defaults, launchAtLogin, center, 16);
        pane->resize(460, 900);
        pane->show();
        // qFatal stops the run because QVERIFY cannot be used in a function that returns a
        // reference.
        if (!QTest::qWaitForWindowExposed(pane.get()))
            qFatal("pane not shown");
        return *pane;
    }

    // Returns null when no field carries the title, which callers check before using the switch.
    ToggleSwitch *toggle(const QString &title) const
    {
        SettingsToggleField *field = pane->toggleField(title);
        return field ? field->toggle() : nullptr;
    }
};

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}

class UiSettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The spy starts before the pane is built, so any write made while opening is counted.
    void aFreshProfileShowsTheDefaultsAndOpeningWritesNothing()
    {
        Fixture f;
        QSignalSpy writes(&f.defaults, &UserDefaults::changed);
        UiSettingsView &pane = f.open();
        const QStringList off{"Hide input buttons (full-width text editor)", "Hide window buttons",
                              "Enable window hover", "Follow between workspaces", "Launch at login",
                              "Hide tray icon", "Hide taskbar entry (settings will reopen)"};
        for (const QString &title : off) {
            QVERIFY2(f.toggle(title), qPrintable(title));
            QVERIFY2(!f.toggle(title)->isChecked(), qPrintable(title));
        }
        // Transparency is the one switch on in a fresh profile, because its key holds the opposite
        // sense.
        QVERIFY(f.toggle(QStringLiteral("Enable window transparency"))->isChecked());
        QCOMPARE(pane.themeMenu()->currentText(), QStringLiteral("Atom One"));
        QCOMPARE(pane.themeMenu()->count(), 10);
        QCOMPARE(writes.count(), 0);
        QVERIFY(f.posts.isEmpty());
        // Either no settings file was written at all, or it holds no theme key: the default theme
        // is shown, not stored.
        QVERIFY(!QFile::exists(f.defaults.fileName()) || !f.defaults.contains(SettingsKeys::highlightTheme));
    }

    // Every row stores true after one click from the default. For window buttons and transparency
    // the key's sense is the reverse of the switch title, so turning transparency off stores true
    // under disableFrostedGlass.
    void flippingASwitchStoresItAndPostsOnce_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("notification");
        QTest::newRow("input buttons") << "Hide input buttons (full-width text editor)" << "hideInputButtons" << true
                                       << "InputSettingsChanged";
        // The key holds true when the window buttons are hidden.
        QTest::newRow("window buttons") << "Hide window buttons" << "kivo.showTrafficLightButtons" << true
                                        << "WindowSettingsChanged";
        QTest::newRow("hover") << "Enable window hover" << "kivo.enableWindowHover" << true << "WindowSettingsChanged";
        QTest::newRow("transparency off") << "Enable window transparency" << "kivo.disableFrostedGlass" << true
                                          << "OpacitySettingsChanged";
        QTest::newRow("workspaces") << "Follow between workspaces" << "kivo.followBetweenSpaces" << true
                                << "WindowSettingsChanged";
        QTest::newRow("tray icon") << "Hide tray icon" << "kivo.hideMenuBarIcon" << true
                                       << "MenuBarSettingsChanged";
        QTest::newRow("taskbar entry") << "Hide taskbar entry (settings will reopen)" << "kivo.hideDockIcon" << true
                                   << "DockSettingsChanged";
    }

    // A click flips the switch; Space with focus flips it back, and the key goes to the opposite
    // value. Each flip must post exactly its own notification once.
    void flippingASwitchStoresItAndPostsOnce()
    {
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(bool, stored);
        QFETCH(QString, notification);
        Fixture f;
        f.open();
        ToggleSwitch *toggle = f.toggle(title);
        const bool before = toggle->isChecked();
        click(toggle);
        QCOMPARE(toggle->isChecked(), !before);
        QVERIFY(f.defaults.contains(key));
        QCOMPARE(f.defaults.boolValue(key), stored);
        // Comparing with a one-item list fails on a second post and on any other notification.
        QCOMPARE(f.posts, QStringList{notification});

        // And back, by keyboard.
        f.posts.clear();
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(toggle->isChecked(), before);
        QCOMPARE(f.defaults.boolValue(key), !stored);
        QCOMPARE(f.posts, QStringList{notification});
    }

    void anOutsideChangeMovesTheSwitchAndIsAnnouncedOnce()
    {
        Fixture f;
        f.open();
        // Another part of the app (the tray menu, say) hides the tray icon.
        f.defaults.setBool(SettingsKeys::hideMenuBarIcon, true);
        QVERIFY(f.toggle(QStringLiteral("Hide tray icon"))->isChecked());
        QCOMPARE(f.posts, QStringList{NotificationName::menuBarSettingsChanged});
        // Writing the same value again changes nothing and posts nothing.
        f.posts.clear();
        f.defaults.setBool(SettingsKeys::hideMenuBarIcon, true);
        QVERIFY(f.posts.isEmpty());
        // The transparency switch reads the negation of its key.
        f.defaults.setBool(SettingsKeys::disableFrostedGlass, true);
        QVERIFY(!f.toggle(QStringLiteral("Enable window transparency"))->isChecked());
        QCOMPARE(f.posts, QStringList{NotificationName::opacitySettingsChanged});
    }

    // Launch at login writes its key and creates or removes the autostart file, but posts none of
    // the six recorded notifications.
    void launchAtLoginWritesAndRemovesTheAutostartFile()
    {
        Fixture f;
        f.open();
        ToggleSwitch *toggle = f.toggle(QStringLiteral("Launch at login"));
        click(toggle);
        QVERIFY(QFile::exists(f.autostartFile));
        QVERIFY(f.defaults.boolValue(SettingsKeys::launchAtLogin));
        click(toggle);
        QVERIFY(!QFile::exists(f.autostartFile));
        QVERIFY(!f.defaults.boolValue(SettingsKeys::launchAtLogin));
        QVERIFY(f.posts.isEmpty());
    }

    void pickingAThemeStoresItAndPostsOnce()
    {
        Fixture f;
        UiSettingsView &pane = f.open();
        FlatComboBox *menu = pane.themeMenu();
        // Picking the row already selected posts nothing.
        menu->setFocus();
        menu->showPopup();
        // Return goes to the popup's list view, choosing the row that is already current.
        QTest::keyClick(menu->view(), Qt::Key_Return);
        QVERIFY(!f.defaults.contains(SettingsKeys::highlightTheme));
        QVERIFY(f.posts.isEmpty());
        // Down on the closed menu moves to the next row at once, storing that theme's id and
        // posting once.
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(f.defaults.string(SettingsKeys::highlightTheme), QStringLiteral("github"));
        QCOMPARE(f.posts, QStringList{NotificationName::highlightThemeChanged});
        QCOMPARE(menu->currentText(), QStringLiteral("GitHub"));
    }

    void anUnknownStoredThemeIsLeftAlone()
    {
        Fixture f;
        // The stored theme is seeded before the pane exists, and the spy starts after, so only the
        // pane's own writes are seen.
        f.defaults.setString(SettingsKeys::highlightTheme, QStringLiteral("monokai"));
        QSignalSpy writes(&f.defaults, &UserDefaults::changed);
        UiSettingsView &pane = f.open();
        // A stored theme that is not in the menu leaves no row selected, and the pane does not
        // replace it.
        QCOMPARE(pane.themeMenu()->currentIndex(), -1);
        click(f.toggle(QStringLiteral("Enable window hover")));
        QCOMPARE(f.defaults.string(SettingsKeys::highlightTheme), QStringLiteral("monokai"));
        // Each recorded change carries the changed key as its first argument, so none of the
        // writes may touch the theme key.
        for (const QList<QVariant> &write : writes)
            QVERIFY(write.first().toString() != SettingsKeys::highlightTheme);
        QVERIFY(!f.posts.contains(NotificationName::highlightThemeChanged));
    }

    void switchesAreNamedForScreenReaders()
    {
        Fixture f;
        f.open();
        ToggleSwitch *toggle = f.toggle(QStringLiteral("Follow between workspaces"));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Follow between workspaces"));
        // The switch presents itself as a checkable check box named after its field's title.
        QCOMPARE(face->role(), QAccessible::CheckBox);
        QVERIFY(face->state().checkable);
    }
};

QTEST_MAIN(UiSettingsViewTest)
#include "tst_UiSettingsView.moc"
