// kivo-test-env: x11
// kivo-test-env: keyring
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsWindow.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/providers/ProviderConfigurationView.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

// Where a widget lies on the screen.
QRect onScreen(const QWidget *widget)
{
    // mapToGlobal gives the top-left corner in screen coordinates, so the rect can be compared
    // with availableGeometry and with other widgets.
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}

// With everything drawn twice as large (a scale factor of 2 on the test's 1280 x 800 screen, which leaves
// 640 x 400 points, less the panel), both windows stay inside the screen and what matters in them shows:
// the chat window's message input, the settings' Add Provider.
class WindowsFitTheScreenTest : public QObject {
    Q_OBJECT
private:
    // The app is created once in initTestCase, and both cases use the same running instance.
    KivoApp *m_app = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // This fails at once if QT_SCALE_FACTOR did not take effect, since every size check below
        // assumes it.
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        KivoApp::setUpApplication();
        m_app = new KivoApp;
        m_app->launch();
        QVERIFY(QTest::qWaitForWindowActive(m_app->mainWindow()));
    }
    void cleanupTestCase() { delete m_app; }

    void theChatWindowAndItsInputAreOnScreen()
    {
        MainWindow *window = m_app->mainWindow();
        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(available.height() < 480, "the screen is to be smaller than the window's usual minimum");
        QVERIFY(window->minimumWidth() <= available.width());
        QVERIFY(window->minimumHeight() <= available.height());
        // QTRY waits because the window may still be placed or resized after it is shown. On
        // failure, the message prints the frame.
        QTRY_VERIFY2(available.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())));
        InputTextEditorView *input = window->findChild<ChatView *>()->inputView()->editor();
        QVERIFY(input->isVisible());
        // Being visible is not enough: the input must also keep at least its minimum text height.
        QVERIFY(input->height() >= InputTextEditorView::minimumTextHeight);
        QVERIFY(available.contains(onScreen(input)));
        // The input must lie inside both the screen and the window, so neither cuts it off.
        QVERIFY(onScreen(window).contains(onScreen(input)));
    }

    void theSettingsWindowIsOnScreenWithAddProvider()
    {
        m_app->openSettings();
        QTRY_VERIFY(m_app->settingsWindow() && m_app->settingsWindow()->isVisible());
        SettingsWindow *settings = m_app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        const QRect available = settings->screen()->availableGeometry();
        // The failure message also prints the available size, for comparison with the frame.
        QTRY_VERIFY2(available.contains(settings->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                    .arg(settings->frameGeometry().x())
                                    .arg(settings->frameGeometry().y())
                                    .arg(settings->frameGeometry().width())
                                    .arg(settings->frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        auto *providers = qobject_cast<ProviderConfigurationView *>(
            settings->settingsView()->page(QStringLiteral("Providers")));
        QVERIFY(providers);
        SettingsTabBar *bar = settings->settingsView()->tabBar();
        // The Providers page is opened by clicking the centre of its tab, as a user would.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar->indexOfTag(QStringLiteral("Providers"))).center());
        QTRY_VERIFY(providers->addProviderButton()->isVisible());
        // The button must lie inside both the settings window and the screen.
        QVERIFY(onScreen(settings).contains(onScreen(providers->addProviderButton())));
        QVERIFY(available.contains(onScreen(providers->addProviderButton())));
    }
};

// A custom main replaces QTEST_MAIN because the scale factor must be set before QApplication
// exists.
int main(int argc, char **argv)
{
    // Before the application starts: every point is two pixels.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowsFitTheScreenTest test;
    // This keeps QFINDTESTDATA resolving paths as it does under QTEST_MAIN.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowsFitTheScreen.moc"
