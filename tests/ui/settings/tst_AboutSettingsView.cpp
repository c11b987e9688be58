/*
 * Qt Test suite for AboutSettingsView, the pane that lists libraries read from a resource
 * directory. Each test writes a results text, a list and license files through LicenseFixture,
 * shows the pane and inspects its LibraryRow widgets. The tests cover row contents, rereading the
 * files each time the pane is shown, the license popover, which link schemes reach the desktop,
 * hover colours, button names taken from the link's host, and where the popover opens on screen.
 * UrlCatcher takes over the desktop URL handlers for the whole test, so opened links are recorded
 * instead of launched.
 */
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/LibraryLinkButton.h"
#include "ui/settings/LibraryRow.h"
#include "ui/settings/StyledLabel.h"
#include "ui/design/DesignSystem.h"
#include "support/LicenseFixture.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

namespace {

// Entry type written for every item of the license list by writeLibraries.
const QString child = QStringLiteral("PSChildPaneSpecifier");

// Receives the URLs the panes ask the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers for schemes the pane must refuse as well as web ones, so a refused link that still
    // got through would be recorded in opened.
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("javascript"), this, "open");
    }
    // Handlers are unset here so QDesktopServices is not left pointing at a destroyed object for
    // later tests.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"https", "http", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// zlib gets a version and a project link; plain has only a name and owner, so its row shows no
// version badge. The zlib licence is 200 lines, long enough that its popover must scroll.
void writeLibraries(const LicenseFixture &f, const QString &link)
{
    f.writeResults(QStringLiteral("name: zlib, owner: Mark Adler, version: v1.3, source: %1\n"
                                  "name: plain, owner: Nobody\n")
                       .arg(link));
    f.writeList({{child, QStringLiteral("zlib"), QStringLiteral("Licenses/zlib")},
                 {child, QStringLiteral("plain"), QStringLiteral("Licenses/plain")}});
    f.writeLicense(QStringLiteral("zlib"), {QStringLiteral("zlib licence\n").repeated(200)});
    f.writeLicense(QStringLiteral("plain"), {QStringLiteral("Plain licence")});
}

// The pane on screen over a written resource directory.
struct ShownPane {
    // The files are written after the pane is built, which works because the pane reads them only
    // when shown.
    explicit ShownPane(const QString &link = QStringLiteral("https://example.org/zlib"))
        : pane(16, files.path())
    {
        writeLibraries(files, link);
        pane.resize(500, 600);
        pane.show();
        // A constructor cannot use QVERIFY, so a pane that never becomes exposed aborts the run
        // instead.
        if (!QTest::qWaitForWindowExposed(&pane))
            qFatal("pane not shown");
    }
    // Declared before pane so the fixture directory exists when pane's initializer asks for its
    // path.
    LicenseFixture files;
    AboutSettingsView pane;
};

}

class AboutSettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsEveryLibraryAsARow()
    {
        LicenseFixture f;
        writeLibraries(f, QStringLiteral("https://example.org/zlib"));
        AboutSettingsView pane(16, f.path());
        // Nothing is read before the first show.
        QVERIFY(pane.licenses().isEmpty());
        pane.resize(500, 600);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.licenses().size(), 2);
        LibraryRow *zlib = pane.row(QStringLiteral("zlib"));
        LibraryRow *plain = pane.row(QStringLiteral("plain"));
        QVERIFY(zlib && plain);
        QCOMPARE(zlib->nameLabel()->text(), QStringLiteral("zlib"));
        // The badge always adds its "v".
        QVERIFY(zlib->versionBadge()->isVisible());
        QCOMPARE(zlib->versionBadge()->text(), QStringLiteral("vv1.3"));
        QVERIFY(!plain->versionBadge()->isVisible());
        QCOMPARE(zlib->authorLabel()->text(), QStringLiteral("by Mark Adler"));
        QCOMPARE(zlib->descriptionLabel()->text(), QStringLiteral("Open source library by Mark Adler"));
        // Rows in list order, top to bottom.
        QVERIFY(plain->mapTo(&pane, QPoint()).y() < zlib->mapTo(&pane, QPoint()).y());
    }

    void everyShowingReadsTheFilesAgain()
    {
        ShownPane shown;
        AboutSettingsView &pane = shown.pane;
        LicenseFixture &f = shown.files;
        LibraryRow *zlib = pane.row(QStringLiteral("zlib"));
        pane.hide();
        // The results now name only zlib, with a new owner and the version "1.4", which the badge
        // shows as "v1.4".
        f.writeResults(QStringLiteral("name: zlib, owner: Jean-loup Gailly, version: 1.4\n"));
        pane.show();
        QCOMPARE(pane.row(QStringLiteral("zlib")), zlib); // updated in place
        QCOMPARE(zlib->authorLabel()->text(), QStringLiteral("by Jean-loup Gailly"));
        QCOMPARE(zlib->versionBadge()->text(), QStringLiteral("v1.4"));
        // A list that cannot be read keeps what is shown.
        pane.hide();
        // Writes unreadable content over the list; after the next show the two rows read earlier
        // are still counted.
        f.writeRaw(QStringLiteral("LicenseList.plist"), "not a list");
        pane.show();
        QCOMPARE(pane.licenses().size(), 2);
    }

    void licenseOpensTheFullTextInAPopover()
    {
        ShownPane shown;
        AboutSettingsView &pane = shown.pane;
        LibraryRow *zlib = pane.row(QStringLiteral("zlib"));
        QTest::mouseClick(zlib->licenseButton(), Qt::LeftButton);
        QWidget *popover = zlib->licensePopover();
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        // The popover has a fixed 500x400 size whatever the length of the text.
        QCOMPARE(popover->size(), QSize(500, 400));
        auto *text = popover->findChild<QPlainTextEdit *>();
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), QStringLiteral("zlib licence\n").repeated(200));
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        // 200 lines do not fit in 400 points, so the vertical scroll range is above zero.
        QVERIFY(text->verticalScrollBar()->maximum() > 0); // longer than the popover: it scrolls
        QTest::keyClick(popover, Qt::Key_Escape);
        // Polls with event processing until the row no longer reports a popover after Escape.
        QTRY_VERIFY(!zlib->licensePopover());
    }

    // Only http and https links reach the desktop; other schemes, an unparsable link and an empty
    // one produce no call.
    void gitHubOpensOnlyWebPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.org/zlib" << true;
        QTest::newRow("http") << "http://example.org/zlib" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("not a URL") << "::" << false;
        QTest::newRow("empty") << "" << false;
    }

    void gitHubOpensOnlyWebPages()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        UrlCatcher catcher;
        ShownPane shown(link);
        AboutSettingsView &pane = shown.pane;
        QTest::mouseClick(pane.row(QStringLiteral("zlib"))->gitHubButton(), Qt::LeftButton);
        // A blocked scheme would still have been caught by the registered handler, so a count of
        // zero shows that the pane made no open call.
        QCOMPARE(catcher.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(catcher.opened.first(), QUrl(link));
    }

    void hoverColoursAndNames()
    {
        ShownPane shown;
        AboutSettingsView &pane = shown.pane;
        LibraryRow *zlib = pane.row(QStringLiteral("zlib"));
        LibraryLinkButton *license = zlib->licenseButton();
        LibraryLinkButton *gitHub = zlib->gitHubButton();
        QCOMPARE(license->labelColor(), DesignSystem::Colors::secondary);
        QCOMPARE(gitHub->labelColor(), DesignSystem::Colors::accent);
        for (LibraryLinkButton *button : {license, gitHub}) {
            // The enter event is sent straight to each button, so hover is simulated without
            // moving the real cursor.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(button, &enter);
        }
        // On hover the License label turns from secondary to primary and the GitHub label keeps
        // its accent colour; each fill is its base colour at 10% opacity.
        QCOMPARE(license->labelColor(), DesignSystem::Colors::primary);
        QCOMPARE(license->fillColor(), DesignSystem::Colors::secondary.opacity(0.1));
        QCOMPARE(gitHub->labelColor(), DesignSystem::Colors::accent);
        QCOMPARE(gitHub->fillColor(), DesignSystem::Colors::accent.opacity(0.1));
        QCOMPARE(license->accessibleName(), QStringLiteral("License"));
        QCOMPARE(gitHub->accessibleName(), QStringLiteral("Website"));
    }

    // The project page's button says where the link goes.
    void theProjectPageButtonIsNamedByItsHost_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        QTest::newRow("GitHub") << "https://github.com/qt/qtbase" << "GitHub";
        QTest::newRow("GitHub, www") << "https://www.github.com/qt/qtbase" << "GitHub";
        QTest::newRow("GNOME's GitLab") << "https://gitlab.gnome.org/GNOME/glib" << "GitLab";
        QTest::newRow("freedesktop's GitLab") << "https://gitlab.freedesktop.org/xorg/lib/libxcb" << "GitLab";
        QTest::newRow("gitlab.com") << "https://gitlab.com/example/project" << "GitLab";
        QTest::newRow("not GitHub") << "https://notgithub.com/x" << "Website";
        QTest::newRow("a web site") << "https://www.openssl.org" << "Website";
        QTest::newRow("not a URL") << "::" << "Website";
    }
    void theProjectPageButtonIsNamedByItsHost()
    {
        QFETCH(QString, link);
        QFETCH(QString, name);
        ShownPane shown(link);
        LibraryLinkButton *page = shown.pane.row(QStringLiteral("zlib"))->gitHubButton();
        QCOMPARE(page->text(), name);
        QCOMPARE(page->accessibleName(), name);
        // After the text changes, the button is still at least as wide as its size hint needs.
        QVERIFY(page->width() >= page->sizeHint().width());
    }

    // The licence window opens wholly on the screen, also from a row half way down a screen that has room
    // for it neither below the button nor above, and its text is wrapped at its width: a long word or
    // address included, nothing is cut at the right edge.
    void theLicenceWindowIsOnTheScreenWithItsTextWrapped()
    {
        ShownPane shown;
        // A word of over 300 characters with no break opportunity, which can only fit if the
        // layout breaks it anywhere.
        const QString longWord = QStringLiteral("https://example.org/").append(QString(300, u'x'));
        shown.files.writeLicense(QStringLiteral("zlib"), {QStringLiteral("Short line.\n") + longWord});
        // Hiding and showing again makes the pane reread the rewritten licence.
        shown.pane.hide();
        shown.pane.show();
        LibraryRow *zlib = shown.pane.row(QStringLiteral("zlib"));
        const QRect screen = zlib->screen()->availableGeometry();
        // The button's top 10 points above the middle: 400 points fit neither below it nor above it.
        const int buttonHeight = zlib->licenseButton()->height();
        // Guarantees that the space below the button is under 400 points. For a screen 800 high
        // and a 24-point button, 800 < 828 holds; the target is 390 below the top, leaving 800 -
        // 390 - 24 = 386 points below the button and 390 above, so neither side fits the popover.
        QVERIFY(screen.height() < 2 * buttonHeight + 780);
        const int target = screen.top() + screen.height() / 2 - 10;
        const QPoint button = zlib->licenseButton()->mapToGlobal(QPoint(0, 0));
        // Moves the whole pane by the gap between the button's top and the target; QTRY_COMPARE
        // waits until the window has actually moved.
        shown.pane.move(shown.pane.pos() + QPoint(0, target - button.y()));
        QTRY_COMPARE(zlib->licenseButton()->mapToGlobal(QPoint(0, 0)).y(), target);

        QTest::mouseClick(zlib->licenseButton(), Qt::LeftButton);
        QWidget *popover = zlib->licensePopover();
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        // The popover's frame must lie inside the available area; on failure its geometry is
        // printed.
        QVERIFY2(screen.contains(popover->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                           .arg(popover->frameGeometry().x())
                                                                           .arg(popover->frameGeometry().y())
                                                                           .arg(popover->frameGeometry().width())
                                                                           .arg(popover->frameGeometry().height())));
        auto *text = popover->findChild<QPlainTextEdit *>();
        QCOMPARE(text->toPlainText(), QStringLiteral("Short line.\n") + longWord);
        // A horizontal scroll range of zero means the text is wrapped at the viewport's width
        // rather than scrolled sideways.
        QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
        const QTextBlock last = text->document()->lastBlock();
        // The block holding the long word must have been broken into several lines, and each line
        // must fit within the viewport.
        QVERIFY(last.layout()->lineCount() > 1);
        for (int i = 0; i < last.layout()->lineCount(); ++i)
            QVERIFY(last.layout()->lineAt(i).naturalTextWidth() <= text->viewport()->width());
        popover->close();
    }
};

QTEST_MAIN(AboutSettingsViewTest)
#include "tst_AboutSettingsView.moc"
