/*
 * Tests the update settings pane: which switches and which button are enabled for a given feed
 * URL, public key and stored consent. They also check how the switches set the Updater's
 * preferences and how the check button follows a running check. The Fixture makes a started
 * Updater at version 1.0 over a temporary settings file with a Downloads folder inside it. Every
 * feed points at localhost: port 9 where nothing answers, or a QTcpServer that accepts and never
 * replies, so a check stays running.
 */
#include "app/state/Updater.h"
#include "engine/UserDefaults.h"
#include "ui/settings/SettingsToggleField.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/settings/UpdaterSettingsView.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Only its being non-empty matters: the rows pass either this or an empty QByteArray.
const QByteArray somePublicKey(32, '\x01');

struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    // A feed nobody answers: enough for checks to be available.
    QUrl feed = QUrl(QStringLiteral("http://127.0.0.1:9/appcast.xml"));

    // The updater is started before it is handed back. The caller owns it and declares it before
    // the pane, so the pane is destroyed first.
    std::unique_ptr<Updater> updater(const QUrl &url, const QByteArray &key)
    {
        auto made = std::make_unique<Updater>(url, QVersionNumber(1, 0), key, defaults, root.filePath("Downloads"));
        made->start();
        return made;
    }
};

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}

class UpdaterSettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Downloads need a feed, a key and checks on; checks and the button need a feed; with no feed
    // everything is greyed out.
    void whatIsAvailable_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("checksOn");
        QTest::addColumn<bool>("checksEnabled");
        QTest::addColumn<bool>("downloadsEnabled");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::newRow("no feed") << false << true << true << false << false << false;
        QTest::newRow("no key") << true << false << true << true << false << true;
        QTest::newRow("checks off") << true << true << false << true << false << true;
        QTest::newRow("everything") << true << true << true << true << true << true;
    }

    void whatIsAvailable()
    {
        QFETCH(bool, feed);
        QFETCH(bool, key);
        QFETCH(bool, checksOn);
        QFETCH(bool, checksEnabled);
        QFETCH(bool, downloadsEnabled);
        QFETCH(bool, buttonEnabled);
        Fixture f;
        // Stored consent from an earlier run; with no feed nothing is requested anyway.
        f.defaults.setBool(Updater::automaticChecksKey, checksOn);
        auto updater = f.updater(feed ? f.feed : QUrl(), key ? somePublicKey : QByteArray());
        UpdaterSettingsView pane(updater.get());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.automaticChecksField()->toggle()->isEnabled(), checksEnabled);
        QCOMPARE(pane.automaticDownloadsField()->toggle()->isEnabled(), downloadsEnabled);
        QCOMPARE(pane.automaticChecksField()->isOn(), checksOn);
        // With checks on and a feed, a check can already be running and disable the button, so the
        // button is compared only in the other rows.
        if (!checksOn || !feed)
            QCOMPARE(pane.checkButton()->isEnabled(), buttonEnabled);
        QCOMPARE(pane.checkButton()->text(), QStringLiteral("Check for Updates"));

        // A build without a feed says so in a line under the switches, as a screen reader reads it.
        QCOMPARE(pane.feedNote()->isVisible(), !feed);
        if (!feed) {
            QAccessibleInterface *note = QAccessible::queryAccessibleInterface(pane.feedNote());
            const QString said = note->text(QAccessible::Name);
            QVERIFY2(said.contains(QStringLiteral("only when it is built with an update feed")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("README")) && said.contains(QStringLiteral("Software updates")),
                     qPrintable(said));
            // Maps each widget's origin into pane coordinates, so the note must sit below the
            // downloads switch and above the button.
            const auto top = [&pane](QWidget *w) { return w->mapTo(&pane, QPoint(0, 0)).y(); };
            QVERIFY(top(pane.feedNote()) > top(pane.automaticDownloadsField()));
            QVERIFY(top(pane.feedNote()) < top(pane.checkButton()));
        }
    }

    void theSwitchesSetTheUpdatersPreferences()
    {
        Fixture f;
        auto updater = f.updater(QUrl(QStringLiteral("http://127.0.0.1:9/appcast.xml")), somePublicKey);
        UpdaterSettingsView pane(updater.get());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        ToggleSwitch *checks = pane.automaticChecksField()->toggle();
        ToggleSwitch *downloads = pane.automaticDownloadsField()->toggle();
        // A fresh profile has checks off, so downloads start greyed out.
        QVERIFY(!downloads->isEnabled());
        // The spy starts before the click, because turning checks on starts a check whose end is
        // awaited below.
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        click(checks);
        QVERIFY(updater->automaticallyChecksForUpdates());
        QVERIFY(f.defaults.boolValue(Updater::automaticChecksKey));
        QVERIFY(downloads->isEnabled());
        click(downloads);
        QVERIFY(updater->automaticallyDownloadsUpdates());
        QVERIFY(f.defaults.boolValue(Updater::automaticDownloadsKey));
        // Turning checks off greys out downloads but keeps that wish.
        click(checks);
        QVERIFY(!updater->automaticallyChecksForUpdates());
        QVERIFY(!downloads->isEnabled());
        QVERIFY(updater->automaticallyDownloadsUpdates());
        // The check started by turning checks on ended (nobody listens on port 9).
        QVERIFY(finished.count() == 1 || finished.wait(10000));
    }

    void theButtonChecksAndFollowsWhetherACheckCanStart()
    {
        QTcpServer silent; // accepts and never answers: the check stays running
        // Port 0 lets the system pick a free port, which the feed URL then uses.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Fixture f;
        // An empty key still allows a manual check, as in the "no key" row.
        auto updater = f.updater(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(silent.serverPort())), {});
        UpdaterSettingsView pane(updater.get());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.checkButton()->isEnabled());
        QTest::mouseClick(pane.checkButton(), Qt::LeftButton);
        // While a check runs, the updater refuses to start another, and the button is disabled
        // along with it.
        QVERIFY(!updater->canCheckForUpdates());
        QVERIFY(!pane.checkButton()->isEnabled());
        // The request connects from the event loop, which a blocking wait would hold up.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 5000);
    }

    // Pressed from the keyboard, the button keeps the keyboard while the check it started runs.
    void theButtonKeepsTheKeyboardWhileItChecks()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Fixture f;
        auto updater = f.updater(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(silent.serverPort())), {});
        UpdaterSettingsView pane(updater.get());
        pane.show();
        // Waits for the window to be active, so the button can take keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        pane.checkButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pane.checkButton(), Qt::Key_Space);
        QVERIFY(!pane.checkButton()->isEnabled());
        // The button, though disabled by the check it started, is still the focus widget.
        QCOMPARE(QApplication::focusWidget(), pane.checkButton());
        // The request runs on this thread's event loop: waited for, not blocked on.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 30000);
    }
};

QTEST_MAIN(UpdaterSettingsViewTest)
#include "tst_UpdaterSettingsView.moc"
