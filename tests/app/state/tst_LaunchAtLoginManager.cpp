/*
 * Checks the manager that keeps an autostart desktop entry in step with the stored launch-at-login
 * setting, using a fresh temporary folder for each test. setLaunchAtLogin writes or removes the
 * entry and stores the new value. If that fails, it stores the old value again, emits failed and
 * returns false. syncLaunchAtLogin returns false when the entry's on/off state and the stored
 * value disagreed and had to be reconciled. It returns true when they already agreed, even if it
 * rewrote the program path. isRegistered reports whether the entry is currently present and turned
 * on.
 */
#include "app/state/LaunchAtLoginManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Members are built in declaration order, so root exists before the settings file, the autostart
// path and the manager are placed inside it.
struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    QString folder = root.filePath(QStringLiteral("autostart"));
    LaunchAtLoginManager manager{defaults, AutostartEntry(folder + QStringLiteral("/llc.brask.Kivo.desktop"),
                                                          QStringLiteral("/usr/bin/kivo"))};

    // The owner may list and enter the folder but may not create or delete files in it, so both
    // writing and removing the entry fail.
    void makeFolderReadOnly() const
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Write permission is given back in the destructor body, which runs before the members are
    // destroyed, so QTemporaryDir can still delete the folder and its entry.
    ~Fixture()
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

}

class LaunchAtLoginManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSuccessStoresTheWish()
    {
        Fixture f;
        QVERIFY(f.manager.setLaunchAtLogin(true));
        QVERIFY(f.manager.isRegistered());
        QVERIFY(f.defaults.boolValue(SettingsKeys::launchAtLogin));
        QVERIFY(f.manager.setLaunchAtLogin(false));
        QVERIFY(!f.manager.isRegistered());
        // Turning the switch off keeps the key, stored as false, rather than removing it.
        QVERIFY(f.defaults.contains(SettingsKeys::launchAtLogin));
        QVERIFY(!f.defaults.boolValue(SettingsKeys::launchAtLogin));
    }

    void aFailurePutsTheSwitchBackAndSaysSo_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::newRow("register") << true;
        QTest::newRow("unregister") << false;
    }

    void aFailurePutsTheSwitchBackAndSaysSo()
    {
        QFETCH(bool, enable);
        Fixture f;
        // To test unregistering, an entry must already exist. To test registering, the folder must
        // exist so that making it read-only has an effect.
        if (!enable)
            QVERIFY(f.manager.setLaunchAtLogin(true));
        else
            QVERIFY(QDir().mkpath(f.folder));
        f.makeFolderReadOnly();
        QSignalSpy failed(&f.manager, &LaunchAtLoginManager::failed);
        // The switch stores the user's new wish before it asks for the change.
        f.defaults.setBool(SettingsKeys::launchAtLogin, enable);
        QVERIFY(!f.manager.setLaunchAtLogin(enable));
        // The manager puts back the value from before the request, so the stored wish again
        // matches the entry on disk.
        QCOMPARE(f.defaults.boolValue(SettingsKeys::launchAtLogin), !enable);
        QCOMPARE(failed.size(), 1);
        // The failure message carries the reason, and the test expects it to name the read-only
        // folder.
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("read-only")));
    }

    void syncWritesAMissingEntryFromTheStoredWish()
    {
        Fixture f;
        // With no entry and an unset value, the two agree: nothing is written and true comes back.
        QVERIFY(f.manager.syncLaunchAtLogin());
        QVERIFY(!f.manager.isRegistered());

        f.defaults.setBool(SettingsKeys::launchAtLogin, true);
        // A stored true with no entry disagrees, so the entry is written and false is returned.
        // The following call then finds agreement.
        QVERIFY(!f.manager.syncLaunchAtLogin());
        QVERIFY(f.manager.isRegistered());
        QVERIFY(f.manager.syncLaunchAtLogin());
    }

    // The desktop's startup settings turn the entry off with one of two keys, or on again: at the next
    // start the switch shows what the desktop will do, and the entry is left as the desktop wrote it.
    void anExistingEntryDecidesWhatTheSwitchShows_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<bool>("wish");
        QTest::addColumn<bool>("on");
        QTest::newRow("Hidden=true") << QByteArray("Hidden=true\n") << true << false;
        QTest::newRow("X-GNOME-Autostart-enabled=false") << QByteArray("X-GNOME-Autostart-enabled=false\n") << true
                                                         << false;
        QTest::newRow("turned on again in the desktop") << QByteArray("X-GNOME-Autostart-enabled=true\n") << false
                                                        << true;
    }

    void anExistingEntryDecidesWhatTheSwitchShows()
    {
        QFETCH(QByteArray, keys);
        QFETCH(bool, wish);
        QFETCH(bool, on);
        Fixture f;
        QVERIFY(QDir().mkpath(f.folder));
        const QString path = f.folder + QStringLiteral("/llc.brask.Kivo.desktop");
        // The entry carries an extra argument and an extra key, so the byte comparison below
        // proves that sync left the file untouched.
        const QByteArray written = "[Desktop Entry]\nType=Application\nExec=/usr/bin/kivo --minimized\n"
                                   "X-GNOME-Autostart-Delay=10\n" + keys;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
        file.close();
        f.defaults.setBool(SettingsKeys::launchAtLogin, wish);

        QVERIFY(!f.manager.syncLaunchAtLogin());
        // Both the stored value and isRegistered follow the entry's own keys, not the earlier
        // wish.
        QCOMPARE(f.defaults.boolValue(SettingsKeys::launchAtLogin), on);
        QCOMPARE(f.manager.isRegistered(), on);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
        file.close();
        QVERIFY(f.manager.syncLaunchAtLogin());
    }

    // Kivo moved (a new install): the entry starts the new program with the user's arguments.
    void syncUpdatesAMovedProgramAndNothingElse()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(f.folder));
        const QString path = f.folder + QStringLiteral("/llc.brask.Kivo.desktop");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=/opt/gone/kivo --minimized\nX-GNOME-Autostart-Delay=10\n");
        file.close();
        f.defaults.setBool(SettingsKeys::launchAtLogin, true);
        QVERIFY(f.manager.syncLaunchAtLogin());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the Exec program is replaced, now quoted. The argument and the delay key stay as
        // written, and the return is still true because on/off agreed.
        QCOMPARE(file.readAll(), QByteArray("[Desktop Entry]\nType=Application\nExec=\"/usr/bin/kivo\" --minimized\n"
                                            "X-GNOME-Autostart-Delay=10\n"));
    }
};

QTEST_GUILESS_MAIN(LaunchAtLoginManagerTest)
#include "tst_LaunchAtLoginManager.moc"
