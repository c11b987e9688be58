// kivo-test-env: x11
#include "app/state/TextCaptureService.h"
#include "support/NamedFrontDesktop.h"
#include "platform/AccessibilityTrust.h"
#include "platform/AtSpiSelection.h"
#include "platform/X11Input.h"
#include "support/SelectedTextWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// main compares argv[1] with this; readsTheSelectionOfTheFocusedObjectOfTheAppInFront starts this
// same test binary with it, so the child runs runAccessibleApp instead of the tests.
constexpr auto accessibleAppArgument = "--accessible-app";

// The other application: one window with a line edit whose text is selected and focused.
int runAccessibleApp(int argc, char **argv)
{
    QApplication app(argc, argv);
    // "hello world" is the text that readsTheSelectionOfTheFocusedObjectOfTheAppInFront expects to
    // read back, and "Accessible Editor" is the name that NamedFrontDesktop gives there.
    SelectedTextWindow window(QStringLiteral("Accessible Editor"), QStringLiteral("hello world"));
    return app.exec();
}

// Sets org.a11y.Status.IsEnabled on org.a11y.Bus through Properties.Set, whose value argument is a
// D-Bus variant, hence the QDBusVariant wrapper. Any reply other than a plain method return, such
// as an error reply while the bus launcher is not running, gives false.
bool setAccessibilityEnabled(bool enabled)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace

class TextCaptureOverAtSpiTest : public QObject {
    Q_OBJECT
private:
    // Started once in initTestCase and stopped in cleanupTestCase, so every test after
    // initTestCase finds org.a11y.Bus registered.
    QProcess m_busLauncher;
    // Started by readsTheSelectionOfTheFocusedObjectOfTheAppInFront and killed in cleanupTestCase,
    // so the child outlives the test function that starts it.
    QProcess m_app;

    // Runs one refresh and waits up to 3 s for the checked signal, taking the first argument of
    // its first emission as the answer. If nothing is emitted in time, the result is false.
    bool trusted()
    {
        AccessibilityTrust trust;
        QSignalSpy checked(&trust, &AccessibilityTrust::checked);
        trust.refresh();
        return checked.wait(3000) && checked.first().first().toBool();
    }

private Q_SLOTS:
    // Both checks that must fail run before the launcher starts, so they see a session with no
    // accessibility bus. ignoreMessage requires that exact debug line.
    void initTestCase()
    {
        // Without the accessibility bus nothing is trusted and nothing can be read.
        QVERIFY(!trusted());
        QTest::ignoreMessage(QtDebugMsg, "No accessibility bus");
        QCOMPARE(AtSpiSelection::readFocusedSelection(QCoreApplication::applicationPid()), std::nullopt);

        // The switch is kept in GSettings; the sealed session has no dconf service to store it in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_busLauncher.setProcessEnvironment(environment);
        // The QTRY below waits up to 10 s for org.a11y.Bus to be registered, because
        // setAccessibilityEnabled and the reads that follow call that service.
        m_busLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        QVERIFY(m_busLauncher.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")), 10000);
    }

    void cleanupTestCase()
    {
        m_app.kill();
        m_app.waitForFinished();
        m_busLauncher.terminate();
        m_busLauncher.waitForFinished();
    }

    // Turning the switch off and then on shows trust following it both ways. A new
    // AccessibilityTrust emits trustedChanged once on its first refresh, and a second refresh in
    // the same state emits nothing within 300 ms, so the signal marks changes only.
    void trustFollowsTheAccessibilityBusSwitch()
    {
        QVERIFY(setAccessibilityEnabled(false));
        QVERIFY(!trusted());
        QVERIFY(setAccessibilityEnabled(true));
        QVERIFY(trusted());
        AccessibilityTrust trust;
        QSignalSpy changed(&trust, &AccessibilityTrust::trustedChanged);
        trust.refresh();
        QTRY_COMPARE(changed.count(), 1);
        trust.refresh();
        QTest::qWait(300);
        QCOMPARE(changed.count(), 1);
        QVERIFY(trust.isTrusted());
    }

    void readsTheSelectionOfTheFocusedObjectOfTheAppInFront()
    {
        QVERIFY(setAccessibilityEnabled(true));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This Qt variable turns the child's accessibility on even with no screen reader
        // registered, so its widgets appear on the bus.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_app.setProcessEnvironment(environment);
        m_app.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(accessibleAppArgument)});
        QVERIFY(m_app.waitForStarted());
        std::unique_ptr<X11Input> x11 = X11Input::connect();
        QVERIFY(x11);
        // Waits up to 15 s for the child's window to become the active one, matched by process
        // number.
        QTRY_VERIFY_WITH_TIMEOUT(x11->activeWindow() && x11->activeWindow()->pid == m_app.processId(), 15000);
        QVERIFY(!X11Input::isTerminal(*x11->activeWindow()));

        // The QTRY form waits for the child to register on the bus. The read that follows repeats
        // it only so that the exact debug line can be expected.
        QTRY_COMPARE_WITH_TIMEOUT(AtSpiSelection::readFocusedSelection(m_app.processId()),
                                  std::optional<QString>(QStringLiteral("hello world")), 15000);
        // What it found is logged, never the text.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Front application \\(process %1, :[0-9.]+\\): focused "
                                                               "object /\\S+, a selection$")
                                                    .arg(m_app.processId())));
        QCOMPARE(AtSpiSelection::readFocusedSelection(m_app.processId()),
                 std::optional<QString>(QStringLiteral("hello world")));
        // Another process's objects are not read.
        const qint64 other = QCoreApplication::applicationPid() + 100000;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Front application (process %1) is not on the "
                                                                   "accessibility bus").arg(other)));
        QCOMPARE(AtSpiSelection::readFocusedSelection(other), std::nullopt);

        // The whole capture, as the hot key runs it: the clipboard is never touched.
        QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"));
        // Counts every clipboard change during the capture, so zero shows the text came over the
        // bus without any copy.
        QSignalSpy clipboardChanged(QGuiApplication::clipboard(), &QClipboard::changed);
        NamedFrontDesktop desktop(QStringLiteral("Accessible Editor"));
        TextCaptureService service(desktop);
        std::optional<TextCaptureService::Result> result;
        QVERIFY(service.captureSelectedText([&](const TextCaptureService::Result &r) { result = r; }));
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(std::holds_alternative<CapturedText>(*result));
        QCOMPARE(std::get<CapturedText>(*result).text, QStringLiteral("hello world"));
        QCOMPARE(std::get<CapturedText>(*result).sourceApp, QStringLiteral("Accessible Editor"));
        QCOMPARE(clipboardChanged.count(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    }
};

int main(int argc, char **argv)
{
    // When started as the child, runs only the window and skips the tests.
    if (argc > 1 && qstrcmp(argv[1], accessibleAppArgument) == 0)
        return runAccessibleApp(argc, argv);
    QApplication app(argc, argv);
    TextCaptureOverAtSpiTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TextCaptureOverAtSpi.moc"
