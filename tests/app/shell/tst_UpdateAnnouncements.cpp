/*
 * Runs the updater end to end against a local feed that offers 2.0 to a 1.0 install, and checks
 * how the application delegate announces the offer, the finished download and a failed signature
 * check. When a notification service is registered (the fake one here), each announcement is a
 * desktop notification and no result dialog appears. Without one, the controller's result message
 * box comes up instead. The feed's version text carries markup, so each path is checked for how it
 * shows that text. Launch only prepares the settings and the feed, so a test can replace the feed
 * before start() creates the updater.
 */
#include "app/shell/AppDelegate.h"
#include "app/state/UpdaterController.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/DesktopNotifier.h"
#include "support/FakeNotificationService.h"
#include "support/UpdateServer.h"
#include "support/UpdateSigningKey.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The version the feed names is markup with a link, so the tests can see whether it arrives
// escaped or as plain text.
const QString hostileVersion = QStringLiteral("<a href=\"file:///etc/shadow\">2.0</a>");

// A launch with consent to automatic checks (and downloads when asked) against a feed that offers 2.0,
// without a tray: the tray icon is hidden, and the offscreen desktop has no tray at all.
struct Launch {
    // With signedFile false the signature is made over the archive plus one extra byte, so the
    // download fails its signature check while the feed still lists 2.0.
    explicit Launch(bool downloads, bool signedFile = true)
    {
        defaults.setBool(Updater::automaticChecksKey, true);
        defaults.setBool(Updater::automaticDownloadsKey, downloads);
        defaults.setBool(SettingsKeys::hideMenuBarIcon, true);
        server.bodies["/kivo-2.0.tar.gz"] = file;
        server.bodies["/appcast.xml"] =
            UpdateServer::feed(QStringLiteral("2.0"), server.url(QStringLiteral("/kivo-2.0.tar.gz")),
                               keys.sign(signedFile ? file : file + "!"), file.size(), hostileVersion);
    }

    // Starts the updater with the delegate listening, as the application does.
    void start()
    {
        // The install is 1.0, and downloads land in a Downloads folder under the temporary root,
        // which is the path the first test looks for in the notification body.
        controller = std::make_unique<UpdaterController>(new Updater(server.url(QStringLiteral("/appcast.xml")),
                                                                     QVersionNumber(1, 0), keys.publicKey(), defaults,
                                                                     root.filePath(QStringLiteral("Downloads"))));
        delegate.setUpdaterController(controller.get());
    }

    QString labelTexts() const
    {
        QStringList texts;
        // resultMessage() is null when no dialog has come up, and the text is then empty.
        if (QMessageBox *box = controller->resultMessage()) {
            for (QLabel *label : box->findChildren<QLabel *>())
                texts.append(label->text());
        }
        return texts.join(QLatin1Char('\n'));
    }

    // Members are built in declaration order, so root must come before defaults, which takes a
    // path inside it, and defaults before delegate.
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    AppDelegate delegate{defaults};
    UpdateServer server;
    UpdateSigningKey keys;
    // The archive is 17 bytes repeated 100 times, 1700 bytes, and that size goes into the feed.
    QByteArray file = QByteArray("Kivo 2.0 archive ").repeated(100);
    std::unique_ptr<UpdaterController> controller;
};

}

class UpdateAnnouncementsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every case depends on there being no tray, so announcements cannot go to it.
    void initTestCase() { QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); }

    void aNewerVersionAndItsDownloadAreDesktopNotifications()
    {
        // The capabilities decide the escaping: with body-markup the body is escaped, and with
        // body alone it is sent as it is.
        FakeNotificationService service({QStringLiteral("body"), QStringLiteral("body-markup")});
        QVERIFY(service.isRegistered());
        Launch launch(true);
        launch.start();
        // The two notifications are the offer and then the saved file; the timeout covers both the
        // fetch and the download.
        QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 2, 20000);

        const FakeNotificationService::Shown found = service.shown.at(0);
        QCOMPARE(found.appName, QStringLiteral("Kivo"));
        QCOMPARE(found.summary, QStringLiteral("A new version of Kivo is available"));
        // The service reads markup in bodies: the feed's text arrives escaped, never as a link.
        QCOMPARE(found.body, QStringLiteral("Kivo %1 is available. You have version 1.0.").arg(hostileVersion.toHtmlEscaped()));
        QCOMPARE(found.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("llc.brask.Kivo"));

        const FakeNotificationService::Shown saved = service.shown.at(1);
        QCOMPARE(saved.summary, QStringLiteral("Kivo update downloaded"));
        const QString path = QDir(launch.root.filePath(QStringLiteral("Downloads"))).filePath(QStringLiteral("kivo-2.0.tar.gz"));
        QVERIFY2(saved.body.contains(path), qPrintable(saved.body));
        // The body names the full path, and the file really exists there.
        QVERIFY(QFile::exists(path));
        // Nothing else comes up.
        QVERIFY(!launch.controller->resultMessage());
    }

    void aFailedDownloadIsADesktopNotification()
    {
        FakeNotificationService service({QStringLiteral("body")});
        // Downloads are on, but the archive's signature does not match.
        Launch launch(true, false);
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 2, 20000);
        QCOMPARE(service.shown.at(1).summary, QStringLiteral("Kivo could not download the update"));
        QVERIFY(service.shown.at(1).body.contains(QStringLiteral("signature check")));
        // Without markup the body is sent as it is: the service shows it as text.
        QVERIFY(service.shown.at(0).body.contains(hostileVersion));
        QVERIFY(!launch.controller->resultMessage());
    }

    // A feed can name a version of any length; the notification shows as much as a notification can,
    // cut where a character ends.
    void aLongVersionIsCutToWhatANotificationShows()
    {
        FakeNotificationService service({QStringLiteral("body")});
        QVERIFY(service.isRegistered());
        // After "Kivo " and "a", every surrogate pair starts at an even position: the cut falls inside one.
        Launch launch(false);
        // The 100000 repetitions make 200000 UTF-16 units, far past bodyLimit, so the body has to
        // be cut. "Kivo a" is 6 units, so the pairs start at 6, 8, 10 and so on.
        const QString longVersion = QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100000);
        launch.server.bodies["/appcast.xml"] =
            UpdateServer::feed(QStringLiteral("2.0"), launch.server.url(QStringLiteral("/kivo-2.0.tar.gz")),
                               launch.keys.sign(launch.file), launch.file.size(), longVersion);
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, 20000);
        const FakeNotificationService::Shown found = service.shown.at(0);
        QCOMPARE(found.summary, QStringLiteral("A new version of Kivo is available"));
        QVERIFY2(found.body.size() <= DesktopNotifier::bodyLimit, qPrintable(QString::number(found.body.size())));
        QVERIFY(found.body.startsWith(QStringLiteral("Kivo a") + QString::fromUtf8("\xF0\x9F\x98\x80")));
        // The cut ends in an ellipsis, and isValidUtf16 below fails if half a pair is left before
        // it.
        QVERIFY(found.body.endsWith(QChar(0x2026)));
        QVERIFY(found.body.isValidUtf16());
    }

    void withoutANotificationServiceADialogComesUp()
    {
        // No FakeNotificationService exists in this case, so the delegate falls back to the
        // controller's dialog.
        Launch launch(false);
        launch.start();
        QTRY_VERIFY_WITH_TIMEOUT(launch.controller->resultMessage() && launch.controller->resultMessage()->isVisible(),
                                 20000);
        QMessageBox *box = launch.controller->resultMessage();
        QCOMPARE(box->text(), QStringLiteral("A new version of Kivo is available"));
        // Unlike the markup notification, the informative text carries the version unescaped, and
        // some label in the box holds it exactly as given.
        QCOMPARE(box->informativeText(), QStringLiteral("Kivo %1 is available. You have version 1.0.").arg(hostileVersion));
        QVERIFY(launch.labelTexts().contains(hostileVersion));
        bool hasReleasePage = false;
        for (QAbstractButton *button : box->buttons())
            hasReleasePage = hasReleasePage || button->text() == QStringLiteral("Open Release Page");
        QVERIFY(hasReleasePage);
    }

    void withoutANotificationServiceAFailedDownloadIsADialog()
    {
        Launch launch(true, false);
        launch.start();
        // The condition waits for this text in particular, not for just any result message.
        QTRY_VERIFY_WITH_TIMEOUT(launch.controller->resultMessage()
                                     && launch.controller->resultMessage()->text()
                                            == QStringLiteral("Kivo could not download the update"),
                                 20000);
        QMessageBox *box = launch.controller->resultMessage();
        QVERIFY(box->isVisible());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->informativeText().contains(QStringLiteral("signature check")));
    }
};

QTEST_MAIN(UpdateAnnouncementsTest)
#include "tst_UpdateAnnouncements.moc"
