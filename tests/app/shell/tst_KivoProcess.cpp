// kivo-test-env: x11
#include "engine/SettingsKeys.h"
#include "platform/X11Ewmh.h"
#include "support/CommandOutput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

// Generous: the window manager answers slowly on a loaded machine.
constexpr int windowManagerTimeout = 30000;

namespace {

// Routes every xdotool and xwininfo call through commandOutput, which returns what the command
// printed.
QString run(const QString &program, const QStringList &arguments)
{
    return commandOutput(program, arguments);
}

// The anchored pattern matches the title "Kivo" exactly, not titles that only contain it; with
// SkipEmptyParts, no match gives an empty list rather than one empty id, and output such as
// "123\n456\n" gives two ids.
QStringList windowsTitledKivo()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Kivo$")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

// xwininfo reports IsViewable only for a window that is mapped along with its ancestors, so a
// hidden or unmapped window reads as false.
bool isMapped(const QString &window)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QStringLiteral("IsViewable"));
}

// The one window titled "Kivo", once it is on screen. The hidden group leader Qt makes with it
// carries the title for a moment too, until the application clears it before showing the window.
QString shownWindow()
{
    // Filled in by each poll, so once the wait succeeds it holds the window that was found.
    QStringList windows;
    // Polls until exactly one window carries the title and it is viewable; a timeout returns an
    // empty string, which the tests reject.
    const bool shown = QTest::qWaitFor(
        [&] {
            windows = windowsTitledKivo();
            return windows.size() == 1 && isMapped(windows.first());
        },
        windowManagerTimeout);
    return shown ? windows.first() : QString();
}

QStringList states(const QString &window)
{
    // xdotool prints window ids in decimal, so the id parses directly into the X11 window number.
    return X11Ewmh::instance()->stateNames(window.toULongLong());
}

void seed(const QMap<QString, bool> &settings)
{
    // clear() drops keys left by an earlier test, so seed({}) starts the application with its
    // defaults; QSettings writes the file when it goes out of scope, before Kivo starts.
    QSettings file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kivo/Kivo.conf"), QSettings::IniFormat);
    file.clear();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        file.setValue(it.key(), it.value());
}

// The application, started as a user would and ended by the test.
class Kivo {
public:
    Kivo()
    {
        // Forwarded channels put the application's own output into the test log.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(KIVO_BINARY), QStringList());
    }
    ~Kivo()
    {
        // Kills only a process that is still running, so a test that already quit it with Ctrl+Q
        // leaves nothing to clean up.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    bool waitForExit() { return m_process.waitForFinished(10000); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
};

int launchAgain()
{
    // Runs a second instance to its end; -1 means it did not end within 60 seconds or crashed,
    // otherwise its exit code is returned.
    QProcess second;
    second.start(QStringLiteral(KIVO_BINARY), QStringList());
    if (!second.waitForFinished(60000))
        return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

}

class KivoProcessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seededWindowSettingsAreInForce()
    {
        // Checked below: the window stays above others, is kept off the taskbar and sits on all
        // desktops.
        seed({{SettingsKeys::enableWindowHover, true},
              {SettingsKeys::followBetweenSpaces, true},
              {SettingsKeys::showTrafficLightButtons, true},
              {SettingsKeys::hideDockIcon, true}});
        Kivo kivo;
        const QString window = shownWindow();
        QVERIFY(!window.isEmpty());
        // The window must be active before the keys and state checks that follow.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")), windowManagerTimeout);
        QVERIFY(states(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QCOMPARE(X11Ewmh::instance()->desktop(window.toULongLong()), X11Ewmh::allDesktops);

        // Ctrl+Q goes to the active window; quitting must end the process normally with code 0.
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QVERIFY(kivo.waitForExit());
        QCOMPARE(kivo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kivo.exitCode(), 0);
    }

    void closingHidesAndALaterLaunchBringsItBack()
    {
        seed({});
        Kivo kivo;
        const QString window = shownWindow();
        QVERIFY(!window.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, windowManagerTimeout);

        // The close button sits at the left end of the title strip.
        const QString geometry = run(QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        // Turns the --shell lines, such as "X=100" and "Y=50", into numbers by key; a line without
        // exactly one '=' is skipped.
        QMap<QString, int> values;
        for (const QString &line : geometry.split(QLatin1Char('\n'))) {
            const QStringList pair = line.split(QLatin1Char('='));
            if (pair.size() == 2)
                values.insert(pair.at(0), pair.at(1).toInt());
        }
        // Clicks 15 and 14 pixels in from the window's origin; with X=100 and Y=50 that is 115,64.
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(values.value("X") + 15),
                                        QString::number(values.value("Y") + 14), QStringLiteral("click"),
                                        QStringLiteral("1")});
        // Closing unmaps the window while the process keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(!isMapped(window), windowManagerTimeout);
        QVERIFY(kivo.isRunning());

        // The second launch ends with 0 and the original window, with the same id, comes back and
        // becomes active.
        QCOMPARE(launchAgain(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(isMapped(window), windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, windowManagerTimeout);

        // A minimized window must also be restored by a later launch, and no second window may
        // appear.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
        QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), windowManagerTimeout);
        QCOMPARE(launchAgain(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!states(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, windowManagerTimeout);
        QCOMPARE(windowsTitledKivo().size(), 1);

        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QVERIFY(kivo.waitForExit());
        QCOMPARE(kivo.exitCode(), 0);
    }
};

QTEST_MAIN(KivoProcessTest)
#include "tst_KivoProcess.moc"
