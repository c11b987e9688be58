/*
 * Drives the screenshot helper inside a real ChatView. Each test posts a capture notification
 * through the default NotificationCenter and sets a behaviour on a FakeScreenshotTool, which
 * stands in as the capture program. It then waits with idle() until the capture ends and checks
 * the error banner, the input bar's height and focus, and the image attachments. init builds a
 * fresh fixture, view and fake tool for every test and points the helper's tool at the fake
 * program. cleanup tears these down view first, so no capture or window carries over between
 * tests.
 */
#include "engine/ChatViewModel.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "platform/ScreenshotTool.h"
#include "support/ChatWindowFixture.h"
#include "support/FakeScreenshotTool.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/ScreenshotHelperView.h"
#include "ui/design/DesignSystem.h"

#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

// The screenshot hot keys post their notifications; the chat window's input bar takes the picture.
class ScreenshotHelperViewTest : public QObject {
    Q_OBJECT
private:
    // Holds the view model, app state, providers and personas that the view is built from, so it
    // has to outlive the view.
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<ChatView> m_view;
    std::unique_ptr<FakeScreenshotTool> m_tool;
    // Found among the view's children in init and owned by the view, so it must not be used once
    // m_view is reset.
    ScreenshotHelperView *m_helper = nullptr;

    MessageAttachmentManager &attachments() { return m_f->chat.viewModel.attachments(); }
    static void post(const QString &name) { NotificationCenter::defaultCenter().post(name); }
    // Waits until the running capture has been handled.
    bool idle() { return QTest::qWaitFor([this] { return !m_helper->isCapturingScreenshot(); }, 10000); }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<ChatWindowFixture>();
        m_f->addProvider();
        m_view = std::make_unique<ChatView>(m_f->chat.viewModel, m_f->appState, m_f->providers, m_f->chat.personas);
        m_view->resize(320, 480);
        m_view->show();
        // Waits for activation because later checks rely on the editor being able to take focus.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_helper = m_view->findChild<ScreenshotHelperView *>();
        QVERIFY(m_helper);
        m_tool = std::make_unique<FakeScreenshotTool>();
        // Every capture the helper starts now runs the fake program, whose behaviour each test
        // sets before posting.
        m_helper->screenshotService().tool().setProgram(m_tool->program());
    }

    void cleanup()
    {
        // The view goes first: it was built on the fixture's view model and state, and destroying
        // it can end a running capture while the fixture still exists.
        m_view.reset();
        m_f.reset();
        m_tool.reset();
    }

    void theBannerSitsAtTheTopOfTheInputBarAndTakesNoSpaceWhenEmpty()
    {
        QVERIFY(m_view->inputView()->isAncestorOf(m_helper));
        QVERIFY(!m_helper->isVisible());
        // The bar's height with no banner: the baseline it must grow past and later return to.
        const int barHeight = m_view->inputView()->height();

        m_tool->setBehaviour(QStringLiteral("fail"));
        // Marks this critical message as expected; the test fails if it is never logged.
        QTest::ignoreMessage(QtCriticalMsg, "window capture error: Failed to capture window");
        post(NotificationName::captureWindow);
        QVERIFY(idle());
        QVERIFY(m_helper->isVisible());
        QCOMPARE(m_helper->banner()->text(), QStringLiteral("Failed to capture window"));
        QCOMPARE(m_helper->banner()->palette().color(QPalette::WindowText), 
                 DesignSystem::Colors::error.resolve());
        // Above the editor.
        QVERIFY(m_helper->mapTo(m_view.get(), QPoint()).y()
                < m_view->inputView()->editor()->mapTo(m_view.get(), QPoint()).y());
        // The layout grows the bar after the banner appears, so this waits instead of checking at
        // once.
        QTRY_VERIFY(m_view->inputView()->height() > barHeight);
        // A screen reader reads it.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_helper->banner());
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Failed to capture window"));

        // The next request clears it before its capture runs; this one is cancelled with Escape.
        m_tool->setBehaviour(QStringLiteral("cancel"));
        QTest::ignoreMessage(QtInfoMsg, "Screenshot capture was cancelled");
        post(NotificationName::captureInteractive);
        // Checked straight after posting and before idle(), so the banner must be cleared when the
        // request is taken, not when its capture ends.
        QVERIFY(!m_helper->isVisible());
        QVERIFY(idle());
        QVERIFY(!m_helper->isVisible());
        QVERIFY(!m_helper->screenshotError());
        // Once the banner is gone, the bar comes back to exactly its first height.
        QTRY_COMPARE(m_view->inputView()->height(), barHeight);
        QVERIFY(attachments().selectedImageAttachments().isEmpty());
    }

    void eachFailureEndsAsItShould_data()
    {
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("banner"); // empty: none
        QTest::addColumn<QString>("log");
        QTest::newRow("window tool fails") << NotificationName::captureWindow << "fail" << "Failed to capture window"
                                           << "window capture error: Failed to capture window";
        QTest::newRow("area tool fails") << NotificationName::captureInteractive << "fail"
                                         << "Failed to capture interactive screenshot"
                                         << "interactive capture error: Failed to capture interactive screenshot";
        QTest::newRow("full screen tool fails") << NotificationName::captureFullScreen << "fail"
                                                << "Failed to capture full screen"
                                                << "fullScreen capture error: Failed to capture full screen";
        // A tool that leaves no file, or one whose file is not an image, logs an error but sets no
        // banner.
        QTest::newRow("no file") << NotificationName::captureFullScreen << "nofile" << QString()
                                 << "fullScreen capture error: The captured image could not be read";
        QTest::newRow("not an image") << NotificationName::captureWindow << "empty" << QString()
                                      << "window capture error: The captured image could not be read";
    }

    void eachFailureEndsAsItShould()
    {
        QFETCH(QString, notification);
        QFETCH(QString, behaviour);
        QFETCH(QString, banner);
        QFETCH(QString, log);
        m_tool->setBehaviour(behaviour);
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(log));
        // Focus starts elsewhere so the final check can tell whether the failure moved it back to
        // the editor.
        m_view->inputView()->editor()->clearFocus();
        post(notification);
        QVERIFY(idle());
        // value_or turns no error into an empty string, which matches the rows that expect no
        // banner.
        QCOMPARE(m_helper->screenshotError().value_or(QString()), banner);
        QCOMPARE(m_helper->isVisible(), !banner.isEmpty());
        QVERIFY(attachments().selectedImageAttachments().isEmpty());
        // A failure the user sees gives the focus back to the input; a silent one leaves it alone.
        QTest::qWait(250);
        QCOMPARE(m_view->inputView()->editor()->hasFocus(), !banner.isEmpty());
    }

    void aCaptureAddsOneImageAndFocusesTheInput()
    {
        m_view->inputView()->editor()->clearFocus();
        post(NotificationName::captureFullScreen);
        // A second request while the first runs is dropped.
        post(NotificationName::captureWindow);
        QVERIFY(idle());
        // The tool ran once: the second post arrived while the first capture was still going.
        QCOMPARE(m_tool->runs().size(), 1);
        QCOMPARE(attachments().selectedImageAttachments().size(), 1);
        // A captured image is expected to record the app it came from.
        QVERIFY(!attachments().selectedImageAttachments().first().sourceApp.isEmpty());
        QVERIFY(!m_helper->isVisible());
        QTRY_VERIFY(m_view->inputView()->editor()->hasFocus());

        // Once it has ended, the next request runs.
        post(NotificationName::captureWindow);
        QVERIFY(idle());
        QCOMPARE(m_tool->runs().size(), 2);
        QCOMPARE(attachments().selectedImageAttachments().size(), 2);
    }

    void escapeInKivoEndsARunningCaptureAndTheNextOneWorks_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::newRow("a tool that ends when asked") << "wait";
        QTest::newRow("a tool deaf to SIGTERM") << "hang";
    }

    void escapeInKivoEndsARunningCaptureAndTheNextOneWorks()
    {
        QFETCH(QString, behaviour);
        m_tool->setBehaviour(behaviour);
        // Shortens the grace a tool is given after being asked to end, so the row whose tool
        // ignores that request still finishes quickly.
        m_helper->screenshotService().tool().setTerminateGrace(200);
        post(NotificationName::captureFullScreen);
        // Waits until the fake program is really running, so Escape ends a live process and not a
        // capture that has not started.
        QTRY_COMPARE(m_tool->processes().size(), 1);
        QTest::ignoreMessage(QtInfoMsg, "Screenshot capture cancelled");
        // Both cancellation messages are expected in the log.
        QTest::ignoreMessage(QtInfoMsg, "Screenshot capture was cancelled");
        // Escape where the user is: the input bar's editor.
        QTest::keyClick(m_view->inputView()->editor(), Qt::Key_Escape);
        QVERIFY(idle());
        // The process has to be gone in both rows, including the one whose tool ignores SIGTERM.
        QVERIFY(!FakeScreenshotTool::isAlive(m_tool->processes().first()));
        QVERIFY(!m_helper->screenshotError());
        QVERIFY(attachments().selectedImageAttachments().isEmpty());

        // Without a capture, Escape is the editor's again; the next capture works.
        m_tool->setBehaviour(QStringLiteral("ok"));
        post(NotificationName::captureFullScreen);
        QVERIFY(idle());
        QCOMPARE(attachments().selectedImageAttachments().size(), 1);
    }

    void aFullScreenCaptureThatNeverEndsShowsTheBanner()
    {
        m_tool->setBehaviour(QStringLiteral("hang"));
        // A short full-screen limit makes the hanging tool time out within the test.
        m_helper->screenshotService().tool().setFullScreenTimeLimit(300);
        m_helper->screenshotService().tool().setTerminateGrace(200);
        // Both the time-out and the capture failure it causes are expected in the log.
        QTest::ignoreMessage(QtCriticalMsg, "The screen-capture program did not finish in time and was ended");
        QTest::ignoreMessage(QtCriticalMsg, "fullScreen capture error: Failed to capture full screen");
        post(NotificationName::captureFullScreen);
        QVERIFY(idle());
        QCOMPARE(m_helper->screenshotError(), std::optional<QString>(QStringLiteral("Failed to capture full screen")));
        QVERIFY(m_helper->isVisible());
        // The next capture has the usual time: a busy machine may take longer than the short limit to finish it.
        m_helper->screenshotService().tool().setFullScreenTimeLimit(ScreenshotTool::fullScreenTimeLimitMs);
        m_tool->setBehaviour(QStringLiteral("ok"));
        post(NotificationName::captureFullScreen);
        QVERIFY(idle());
        QCOMPARE(attachments().selectedImageAttachments().size(), 1);
        QVERIFY(!m_helper->isVisible());
    }

    void theWindowComesBackAsAfterATextCapture_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("hidden: it comes back") << false;
        QTest::newRow("minimised: it stays so") << true;
    }

    void theWindowComesBackAsAfterATextCapture()
    {
        QFETCH(bool, minimised);
        m_view->setWindowTitle(QStringLiteral("Kivo")); // the main window
        // Minimised and hidden are the two ways the window can be out of the way when a capture
        // starts; afterwards it must be visible again, and still minimised if it was.
        if (minimised)
            m_view->showMinimized();
        else
            m_view->hide();
        post(NotificationName::captureFullScreen);
        QVERIFY(idle());
        QCOMPARE(attachments().selectedImageAttachments().size(), 1);
        QCOMPARE(m_view->isMinimized(), minimised);
        QVERIFY(m_view->isVisible());
    }

    void theInputBarGoingAwayEndsARunningCapture()
    {
        m_tool->setBehaviour(QStringLiteral("wait"));
        post(NotificationName::captureInteractive);
        QTRY_COMPARE(m_tool->runs().size(), 1);
        // Once the run has started, exactly one file is expected in this folder.
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kivo-screenshots");
        QTRY_COMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QTest::ignoreMessage(QtInfoMsg, "Screenshot capture was cancelled");
        // Destroying the view removes the input bar, which has to end the capture and delete its
        // file before control returns, since the next line checks at once.
        m_view.reset();
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        // Gives any late result time to arrive; it must not add an attachment.
        QTest::qWait(100);
        QVERIFY(attachments().selectedImageAttachments().isEmpty());
    }
};

QTEST_MAIN(ScreenshotHelperViewTest)
#include "tst_ScreenshotHelperView.moc"
