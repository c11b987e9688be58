/*
 * Checks how FileManager shows a folder: through an org.freedesktop.FileManager1 service on the
 * session bus when one is registered, otherwise by starting xdg-open through the launcher it is
 * given, and with showFolderFailed when that start fails too. The test's launcher records each
 * program and argument list in m_launches and returns m_launchSucceeds, which init resets before
 * every test, so each test sees what FileManager tried without starting any program.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the desktop's file manager on the private session bus.
class FakeFileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shownFolders;
public Q_SLOTS:
    // Records each call's URIs; the slot must keep the D-Bus method name ShowFolders, since
    // ExportAllSlots exports slots under their own names.
    void ShowFolders(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shownFolders.append(uris);
    }
};

struct Launch {
    QString program;
    QStringList arguments;
};

}

class FileManagerTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QList<Launch> m_launches;
    bool m_launchSucceeds = true;

    FileManager::Launcher launcher()
    {
        return [this](const QString &program, const QStringList &arguments) {
            m_launches.append({program, arguments});
            return m_launchSucceeds;
        };
    }

    // The space in the folder name shows up as %20 in a URI and must stay inside one argument for
    // xdg-open.
    QString folder() const { return m_dir.filePath(QStringLiteral("chat export")); }

private Q_SLOTS:
    void init()
    {
        m_launches.clear();
        m_launchSucceeds = true;
        QVERIFY(QDir().mkpath(folder()));
    }

    void usesFileManagerServiceWhenPresent()
    {
        // A separate named connection owns the service, so FileManager's call travels over the bus
        // to another connection.
        QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
        FakeFileManagerService service;
        QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        FileManager manager(launcher());
        manager.showFolder(folder());
        // The test waits for the call instead of expecting it at once.
        QTRY_COMPARE_WITH_TIMEOUT(service.shownFolders.size(), 1, 10000);
        QCOMPARE(service.shownFolders[0], QStringList{QUrl::fromLocalFile(folder()).toString(QUrl::FullyEncoded)});
        QVERIFY(service.shownFolders[0][0].contains(QStringLiteral("chat%20export")));
        // With the service present, the launcher is never called.
        QVERIFY(m_launches.isEmpty());

        // The name is released and the connection closed, so the later tests find no file manager
        // service.
        serviceBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    }

    void fallsBackToXdgOpenWithArgumentList()
    {
        FileManager manager(launcher());
        QSignalSpy failed(&manager, &FileManager::showFolderFailed);
        manager.showFolder(folder());
        QTRY_COMPARE_WITH_TIMEOUT(m_launches.size(), 1, 10000);
        QCOMPARE(m_launches[0].program, QStringLiteral("xdg-open"));
        // The folder goes as one plain path argument, space and all, not as a URI.
        QCOMPARE(m_launches[0].arguments, QStringList{folder()});
        QCOMPARE(failed.size(), 0);
    }

    void reportsWhenNothingCanShowTheFolder()
    {
        m_launchSucceeds = false;
        FileManager manager(launcher());
        QSignalSpy failed(&manager, &FileManager::showFolderFailed);
        manager.showFolder(folder());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        // The signal's first argument is the folder that could not be shown.
        QCOMPARE(failed[0][0].toString(), folder());
    }
};

QTEST_GUILESS_MAIN(FileManagerTest)
#include "tst_FileManager.moc"
