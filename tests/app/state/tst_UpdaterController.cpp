/*
 * Checks that text from an update feed reaches the result dialog only as plain text and cannot
 * open any URL, while the release-page button still opens exactly one. UrlCatcher takes over every
 * common URL scheme in QDesktopServices and records each URL handed to the desktop. The test then
 * drives a check from the settings pane through UpdaterController and inspects the dialog's labels
 * and buttons.
 */
#include "app/state/UpdaterController.h"
#include "engine/UserDefaults.h"
#include "ui/settings/UpdaterSettingsView.h"
#include "support/UpdateServer.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A version string from a hostile feed: HTML that would be a link to a local file.
const QString hostileVersion = QStringLiteral("<a href=\"file:///etc/shadow\">2.0</a>");

// Receives every URL handed to the desktop, whatever its scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        // Routing each scheme to this object's open slot means no URL reaches a real browser or
        // file handler during the test.
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        // The handlers must be removed before this object is destroyed, or the desktop would call
        // a dangling receiver.
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    static QStringList schemes() { return {"file", "http", "https", "mailto", "javascript"}; }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

}

class UpdaterControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void feedTextInTheDialogIsPlainText()
    {
        UrlCatcher urls;
        UpdateServer server;
        // The feed carries the markup string defined above, and the dialog below must show that
        // string verbatim.
        server.bodies["/appcast.xml"] = UpdateServer::feed(QStringLiteral("2.0"), server.url(QStringLiteral("/k.tar.gz")),
                                                           {}, 1, hostileVersion);
        QTemporaryDir root;
        UserDefaults defaults(root.filePath(QStringLiteral("Kivo.conf")));
        UpdaterController controller(new Updater(server.url(QStringLiteral("/appcast.xml")), QVersionNumber(1, 0), {},
                                                 defaults, root.filePath(QStringLiteral("Downloads"))));

        // The user asks from Settings → Updates.
        UpdaterSettingsView pane(controller.updater());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // The check button only becomes enabled once the updater allows checks, so the test waits
        // for it instead of clicking at once.
        QTRY_VERIFY(pane.checkButton()->isEnabled());
        QTest::mouseClick(pane.checkButton(), Qt::LeftButton);
        // The controller's message box exists only after the check has finished, so both the
        // pointer and its visibility are polled, for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(controller.resultMessage() && controller.resultMessage()->isVisible(), 20000);
        QMessageBox *box = controller.resultMessage();
        QVERIFY(QTest::qWaitForWindowExposed(box));

        // Every label shows its text as written, the markup included, and follows no link.
        QStringList texts;
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            // PlainText stops the markup from being rendered as a link, and external links must be
            // off as well.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->openExternalLinks());
            texts.append(label->text());
        }
        // If the message is missing, the failure output lists every label text joined with '|'.
        QVERIFY2(texts.contains(QStringLiteral("Kivo %1 is available.").arg(hostileVersion)),
                 qPrintable(texts.join(QLatin1Char('|'))));
        // Clicks all over the labels open nothing.
        for (QLabel *label : labels) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // Clicking on a 6-pixel grid starting 2 pixels in would hit any link area rendered
            // inside a label.
            for (int y = 2; y < label->height(); y += 6) {
                for (int x = 2; x < label->width(); x += 6)
                    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, y));
            }
        }
        // An empty list shows that no label click and no rendered text sent a URL to any scheme
        // handler.
        QCOMPARE(urls.opened, QList<QUrl>());

        // The release page opens through the link rule, and nothing else does.
        QPushButton *release = nullptr;
        // The button is found by its text, because the box's buttons carry no other identifier.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Open Release Page"))
                release = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(release);
        QTest::mouseClick(release, Qt::LeftButton);
        // Exactly one URL is opened, and it is the one compared here, not the address carried by
        // the feed.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/kivo/releases"))});
    }
};

// Widgets are shown and clicked, so this binary needs a full GUI application.
QTEST_MAIN(UpdaterControllerTest)
#include "tst_UpdaterController.moc"
