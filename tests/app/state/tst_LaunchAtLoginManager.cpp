#include "app/state/LaunchAtLoginManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    QString folder = root.filePath(QStringLiteral("autostart"));
    LaunchAtLoginManager manager{defaults, AutostartEntry(folder + QStringLiteral("/llc.brask.Kivo.desktop"),
                                                          QStringLiteral("/usr/bin/kivo"))};

    void makeFolderReadOnly() const
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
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
        if (!enable)
            QVERIFY(f.manager.setLaunchAtLogin(true));
        else
            QVERIFY(QDir().mkpath(f.folder));
        f.makeFolderReadOnly();
        QSignalSpy failed(&f.manager, &LaunchAtLoginManager::failed);
        // The switch stores the user's new wish before it asks for the change.
        f.defaults.setBool(SettingsKeys::launchAtLogin, enable);
        QVERIFY(!f.manager.setLaunchAtLogin(enable));
        QCOMPARE(f.defaults.boolValue(SettingsKeys::launchAtLogin), !enable);
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("read-only")));
    }

    void syncAppliesTheStoredWish()
    {
        Fixture f;
        QVERIFY(f.manager.syncLaunchAtLogin());
        QVERIFY(!f.manager.isRegistered());

        f.defaults.setBool(SettingsKeys::launchAtLogin, true);
        QVERIFY(!f.manager.syncLaunchAtLogin());
        QVERIFY(f.manager.isRegistered());
        QVERIFY(f.manager.syncLaunchAtLogin());

        f.defaults.setBool(SettingsKeys::launchAtLogin, false);
        QVERIFY(!f.manager.syncLaunchAtLogin());
        QVERIFY(!f.manager.isRegistered());
    }
};

QTEST_GUILESS_MAIN(LaunchAtLoginManagerTest)
#include "tst_LaunchAtLoginManager.moc"
